// The tool's words for what the layers below report as facts: why an operation failed with
// what to do about it in the tool's own terms (its commands), and what a reader status means.
#pragma once

#include "ops/ReaderOperations.h"
#include "platform/SerialDevices.h"

#include <string>
#include <vector>

namespace cli {

// The shared sentence for a failed outcome, with the tool's advice; empty for an outcome that
// needs none.
std::string FailureReason(const platform::PortAddress& address, const ops::Outcome& outcome);

// What a reader status means, and what to do where the tool can tell: "the card ID does not
// match the card (or none was sent): run `card` first"; empty for a status of no known meaning.
std::string StatusMeaning(const std::string& status);

// What an exit status means, in a few words: "no card at the reader" for 5.
std::string ExitStatusMeaning(int status);

// What to do about a COM number the window's list (COM1 to COM20) does not reach.
std::string RenumberAdvice(int portNumber);

// An adapter's latency timer, and above 1 ms what it costs and how to keep it at 1 ms: one
// line a sentence, for `ports` to indent.
std::vector<std::string> LatencyTimerLines(const platform::LatencyTimer& timer);

// The same in one clause, for the line that says which port a run uses: "latency timer 16 ms,
// above 1 ms: see `kamplo-ic ports`"; empty where the driver shows none or it is 1 ms.
std::string LatencyTimerNote(const platform::LatencyTimer& timer);

} // namespace cli
