// Plain-language reasons for a serial port that did not open, on Windows, with the system's
// own message for a failure of no known kind.
#include "../OpenError.h"

#include <windows.h>

namespace platform::detail {

std::string WhereItLed(const PortAddress& address, const OpenError& error) {
    return error.device.empty() ? address.DisplayName() : error.device;
}

std::string ExplainActionableFailure(const OpenError& error, const std::string& where) {
    if (error.kind == OpenFailure::NoSuchDevice)
        return "no such device: " + where +
               " (is the reader plugged in? `kamplo-ic ports` lists the COM ports)";
    if (error.kind == OpenFailure::InUse)
        return "port in use or access denied: another program may have " + where + " open";
    return "access denied: " + where;
}

std::string SystemErrorText(long code) {
    char text[512] = {};
    const DWORD n =
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                       static_cast<DWORD>(code), 0, text, sizeof text, nullptr);
    std::string message(text, n);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == '.' || message.back() == ' '))
        message.pop_back();
    return message + " (error " + std::to_string(code) + ")";
}

} // namespace platform::detail
