// Why a port did not open, in a sentence: the kinds every platform words alike here, the ones
// that say what to do from the platform's own file.
#include "OpenError.h"

namespace platform {

std::string ExplainOpenFailure(const PortAddress& address, const OpenError& error) {
    if (address.IsCom() && address.number < 1)
        return "COM" + std::to_string(address.number) + " is not a port number (they start at 1)";
    const std::string where = detail::WhereItLed(address, error);
    switch (error.kind) {
    case OpenFailure::NoSuchDevice:
    case OpenFailure::InUse:
    case OpenFailure::AccessDenied:
        return detail::ExplainActionableFailure(error, where);
    case OpenFailure::NotASerialPort:
        return "not a serial port: " + where;
    case OpenFailure::None:
        return "no error";
    case OpenFailure::Other:
        break;
    }
    std::string text = "the port could not be opened: " + where;
    if (error.osCode != 0) text += ": " + detail::SystemErrorText(error.osCode);
    return text;
}

} // namespace platform
