// The tool's words for what the layers below report as facts: why an operation failed with
// what to do about it in the tool's own terms (its commands), and what a reader status means.
#pragma once

#include "ops/ReaderOperations.h"

#include <string>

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

} // namespace cli
