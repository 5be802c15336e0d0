// The POSIX serial port object, shared by the opener of devices and the pseudo-terminal.
#pragma once

#include "../Serial.h"
#include "LowLatency.h"

#include <memory>
#include <termios.h>

namespace platform::posix {

// Takes ownership of fd; at destruction puts back the low-latency flag the open set and
// `original`, releases the exclusive hold (when `exclusive`) and closes fd, and then closes
// `alsoClose` when it is not -1.
std::unique_ptr<SerialPort> MakeTerminalPort(int fd, const termios& original, bool exclusive,
                                             int alsoClose = -1, LowLatencyHold lowLatency = {});

} // namespace platform::posix
