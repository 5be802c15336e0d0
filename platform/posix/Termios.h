// The line settings on a terminal: a parsed mode-syntax text applied to a termios record, and
// the read-back check of what the driver accepted.
#pragma once

#include "../Serial.h"
#include "LineSettings.h"

#include <termios.h>

namespace platform::posix {

// Raw mode (no echo, no translation, reads that never block), then what the settings name on
// top. False for a baud rate termios has no constant for; `t` is then unspecified.
bool ApplyToTermios(const LineSettings& settings, termios& t);

// True when the two records agree on everything ApplyToTermios sets.
bool SameLine(const termios& a, const termios& b);

// How long one read may wait under the given time-outs, in milliseconds, with the meaning
// Windows gives them: the total of multiplier and constant; with both zero, no wait for
// a MAXDWORD interval and otherwise the longest wait (never unbounded).
int ReadWaitMs(const CommTimeouts& timeouts);
constexpr int LongestReadWaitMs = 1000;

} // namespace platform::posix
