// Why a serial port did not open: the kind of failure, the OS's own error code, and the device
// that was tried (for a COM number, where the number led). The explanation is a sentence for
// people that says what to do; for a failure of no known kind it carries the OS's own text.
#pragma once

#include "PortAddress.h"

#include <string>

namespace platform {

enum class OpenFailure { None, NoSuchDevice, InUse, AccessDenied, NotASerialPort, Other };

struct OpenError {
    OpenFailure kind = OpenFailure::None;
    long osCode = 0;    // errno on POSIX, GetLastError() on Windows; 0 when the OS gave none
    std::string device; // the device that was opened ("/dev/ttyS2", "\\.\COM3")
    std::string via;    // the port-map link a COM number led through, when there is one
    std::string holder; // InUse: the program that has the port open, "picocom (PID 4242)"
};

std::string ExplainOpenFailure(const PortAddress& address, const OpenError& error);

// What each platform words in its own way, for ExplainOpenFailure.
namespace detail {
// The port as the sentence names it: "COM3 (/dev/ttyS2)", "\\.\COM3", a device path.
std::string WhereItLed(const PortAddress& address, const OpenError& error);
// The sentences that say what to do: for NoSuchDevice, InUse and AccessDenied.
std::string ExplainActionableFailure(const OpenError& error, const std::string& where);
// The OS's own text for an error code, with the code: "Input/output error (errno 5)".
std::string SystemErrorText(long code);
} // namespace detail

} // namespace platform
