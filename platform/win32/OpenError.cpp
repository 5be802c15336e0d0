// Plain-language reasons for a serial port that did not open, on Windows, with the system's
// own message for a failure of no known kind.
#include "../OpenError.h"

#include <windows.h>

namespace platform {
namespace {

std::string SystemMessage(long code) {
    char text[512] = {};
    const DWORD n =
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                       static_cast<DWORD>(code), 0, text, sizeof text, nullptr);
    std::string message(text, n);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == '.' || message.back() == ' '))
        message.pop_back();
    return message;
}

} // namespace

std::string ExplainOpenFailure(const PortAddress& address, const OpenError& error) {
    const std::string& where = error.device.empty() ? address.DisplayName() : error.device;
    switch (error.kind) {
    case OpenFailure::NoSuchDevice:
        return "no such device: " + where +
               " (is the reader plugged in? `kamplo-ic ports` lists the COM ports)";
    case OpenFailure::InUse:
        return "port in use or access denied: another program may have " + where + " open";
    case OpenFailure::AccessDenied:
        return "access denied: " + where;
    case OpenFailure::NotASerialPort:
        return "not a serial port: " + where;
    case OpenFailure::None:
        return "no error";
    case OpenFailure::Other:
        break;
    }
    std::string text = "the port could not be opened: " + where;
    if (error.osCode != 0)
        text +=
            ": " + SystemMessage(error.osCode) + " (error " + std::to_string(error.osCode) + ")";
    return text;
}

} // namespace platform
