/*
 * Turns the facts reported by the port, reader and station layers into sentences for the tool's
 * user. The shared text from ops or ReaderLink comes first, and the helpers here append advice
 * that names the tool's own commands. Each helper returns either a fragment that carries its own
 * leading punctuation or an empty string, so callers join the parts without testing for advice.
 * Nothing here keeps state.
 */
#include "Wording.h"

#include "PermissionAdvice.h"

#include "ops/FailureText.h"
#include "platform/ComPortMap.h"
#include "station/ExitStatus.h"

namespace cli {
namespace {

// The device's name when it sits directly under /dev ("ttyUSB0"), for a udev rule.
std::string DeviceNode(const std::string& device) {
    const std::string dev = "/dev/";
    // compare clamps the count to the string's length, so a name shorter than the prefix, such as
    // "COM3", simply differs and gives an empty result.
    if (device.compare(0, dev.size(), dev) != 0) return {};
    const std::string node = device.substr(dev.size());
    // A path with a further directory gives an empty string: "/dev/ttyUSB0" becomes "ttyUSB0", but
    // "/dev/serial/by-id/x" yields nothing.
    return node.find('/') == std::string::npos ? node : std::string();
}

// What to do about a reader status, where the tool can tell.
std::string StatusAdvice(const std::string& status) {
    return status == ReaderLink::Status::WrongCard ? ": run `card` first" : "";
}

std::string OpenAdvice(const platform::OpenError& error) {
    using platform::OpenFailure;
    switch (error.kind) {
    case OpenFailure::NoSuchDevice:
        return "; is the reader plugged in? `kamplo-ic ports` lists the serial devices";
    case OpenFailure::InUse:
        return "; close it there and try again";
    case OpenFailure::NotAReaderPort:
        // Only the console role is offered --force; every other role is pointed to the port list
        // instead.
        if (error.role == platform::TerminalRole::Console)
            return "; --force opens it all the same, when a reader really hangs on it";
        return "; `kamplo-ic ports` lists the serial devices";
    case OpenFailure::AccessDenied:
        // Specific permission advice needs the access facts; without them the text below names
        // both possible causes.
        if (error.access.known)
            return "; " + PermissionAdvice(error.access, error.identity, DeviceNode(error.device));
        // Windows answers so for a port another program holds as well.
        return "; another program may have it open, or this account may not open it";
    default:
        return {};
    }
}

} // namespace

// The verdict decides which detail of the outcome is read: openError, readerStatus, or the whole
// outcome for the shared text without added advice.
std::string FailureReason(const platform::PortAddress& address, const ops::Outcome& outcome) {
    switch (outcome.verdict) {
    case ops::Verdict::PortNotOpen:
        return ops::OpenFailureText(address, outcome.openError) + OpenAdvice(outcome.openError);
    case ops::Verdict::ReaderStatus:
        return ops::ReaderStatusText(outcome.readerStatus) + StatusAdvice(outcome.readerStatus);
    default:
        return ops::FailureText(address, outcome);
    }
}

std::string StatusMeaning(const std::string& status) {
    return ReaderLink::StatusMeaning(status) + StatusAdvice(status);
}

std::string RenumberAdvice(int portNumber) {
    const std::string com = "COM" + std::to_string(portNumber);
    // Where a port map assigns the numbers, the remedy is the tool's own command; otherwise it is
    // a setting in Device Manager.
    if (platform::WhoNumbersComPorts() == platform::ComNumbering::PortMap)
        return "the window lists COM1 to COM20; `kamplo-ic map N PATH` gives this device a number "
               "there (" +
               com + " as it is now)";
    return "the window lists COM1 to COM20; give " + com +
           " a lower number in Device Manager: Ports (COM & LPT), the port's Properties, Port "
           "Settings, Advanced, COM Port Number";
}

std::string ExitStatusMeaning(int status) {
    using namespace station;
    switch (status) {
    case ExitOk:
        return "every step succeeded";
    case ExitOther:
        return "another error";
    case ExitUsage:
        return "a bad command line or value";
    case ExitPortNotOpen:
        return "the port could not be opened";
    case ExitNoReply:
        return "the reader did not answer validly";
    case ExitNoCard:
        return "no card at the reader";
    case ExitReaderStatus:
        return "the reader answered with a status other than 00";
    case ExitMismatch:
        return "test read back other than it wrote";
    case ExitCardChanged:
        return "test could not put the original data back";
    case ExitOutputLost:
        return "output could not be written";
    case ExitRecordLost:
        return "a run's record could not be kept";
    case ExitOutOfLimits:
        return "a limit of the plan failed";
    case ExitInterrupted:
        return "stopped by a signal";
    // Statuses without a name still get text. One source is main, which returns 128 plus the
    // signal number when the output's reader has gone, so signal 13 reads "status 141".
    default:
        return "status " + std::to_string(status);
    }
}

} // namespace cli
