// Why an operation failed, in the neutral sentences both programs share: what happened, ending
// with the OS's own words and code where the OS gave any. No advice: each program adds its own,
// in its own terms (the tool's commands, the window's port list).
#pragma once

#include "ReaderOperations.h"

#include <string>

namespace ops {

// The port as a sentence names it: "COM3 (/dev/ttyS2, through ~/.config/.../com3)",
// "\\.\COM3", a device path.
std::string WhereItLed(const platform::PortAddress& address, const platform::OpenError& error);

// "no such device: COM3 (/dev/ttyUSB0) (No such file or directory, errno 2)",
// "not a serial port: /etc/hostname (Inappropriate ioctl for device, errno 25)".
std::string OpenFailureText(const platform::PortAddress& address, const platform::OpenError& error);

// What came instead of a valid reply: "no reply within the silence limit", "an incomplete
// reply: 7 bytes, then silence", ...
std::string ReplyFaultText(const Outcome& outcome);

// "the reader answered status 03: a block out of range".
std::string ReaderStatusText(const std::string& status);

// Why a request was not sent: "not sent: the request would be 300 bytes, 255 at most".
std::string RefusalText(const Outcome& outcome);

// The sentence for a failed outcome, by its verdict; empty for outcomes these do not cover
// (success, no card, a stop, the deadline, the test's own verdicts).
std::string FailureText(const platform::PortAddress& address, const Outcome& outcome);

} // namespace ops
