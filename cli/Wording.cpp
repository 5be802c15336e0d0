/*
 * Turns the facts an operation reports into sentences for the operator, adding advice in terms of
 * the tool's own commands. FailureReason is the main way in: it takes the shared sentence from ops
 * and appends advice from the private helpers, chosen by the verdict. StatusMeaning shares
 * StatusAdvice with it, so a reader status reads alike in both. The functions keep no state and
 * print nothing; they return text, and empty text means there is nothing to say.
 */
#include "Wording.h"

#include "PermissionAdvice.h"
#include "RunOutput.h"

#include "ops/FailureText.h"
#include "platform/ComPortMap.h"
#include "station/ExitStatus.h"

#include <algorithm>

namespace cli {
namespace {

// The device's name when it sits directly under /dev ("ttyUSB0"), for a udev rule.
std::string DeviceNode(const std::string& device) {
    const std::string dev = "/dev/";
    // A path shorter than "/dev/" simply compares unequal here. "/dev/ttyUSB0" gives "ttyUSB0";
    // "/dev/serial/by-id/x" still has a slash after the prefix and gives an empty name.
    if (device.compare(0, dev.size(), dev) != 0) return {};
    const std::string node = device.substr(dev.size());
    return node.find('/') == std::string::npos ? node : std::string();
}

// What to do about a reader status, where the tool can tell.
std::string StatusAdvice(const std::string& status) {
    return status == ReaderLink::Status::WrongCard ? ": run `card` first" : "";
}

// Each piece starts with its own "; " because FailureReason appends it directly to the shared
// sentence; a kind without advice adds nothing, not even the separator.
std::string OpenAdvice(const platform::OpenError& error) {
    using platform::OpenFailure;
    switch (error.kind) {
    case OpenFailure::NoSuchDevice:
        return "; is the reader plugged in? `kamplo-ic ports` lists the serial devices";
    case OpenFailure::InUse:
        return "; close it there and try again";
    case OpenFailure::NotAReaderPort:
        if (error.role == platform::TerminalRole::Console)
            return "; --force opens it all the same, when a reader really hangs on it";
        return "; `kamplo-ic ports` lists the serial devices";
    case OpenFailure::AccessDenied:
        // Only a system that could tell who may open the device gets exact advice; access.known
        // has to be checked before the details are used.
        if (error.access.known)
            return "; " + PermissionAdvice(error.access, error.identity, DeviceNode(error.device));
        // Windows answers so for a port another program holds as well.
        return "; another program may have it open, or this account may not open it";
    default:
        return {};
    }
}

// A request made from a card ID that holds a control character (as the reader sent it): the
// frame has no escaping, so it was never sent.
std::string CardIdRefusal(const ops::Outcome& outcome) {
    static const char* const Hex = "0123456789ABCDEF";
    const std::string& id = outcome.refusedCardId;
    // The cast matters: where char is signed, a byte such as 0xE9 is negative and would pass for a
    // control character.
    const auto control = std::find_if(id.begin(), id.end(),
                                      [](char c) { return static_cast<unsigned char>(c) < 0x20; });
    // The end iterator must not be dereferenced, so an ID without a control character falls back
    // to 0. The byte is printed as two hex digits: 0x1B gives 1 from the high four bits and B from
    // the low four.
    const auto byte = static_cast<unsigned char>(control == id.end() ? 0 : *control);
    const char* request = outcome.request == 'H' ? "read" : outcome.request == 'I' ? "write" : "";
    return std::string("the ") + request + " request could not be made from the card ID \"" +
           Escaped(id) + "\": it holds a control character (byte 0x" + Hex[byte >> 4] +
           Hex[byte & 15] + "), which would break the request's frame; nothing was sent";
}

} // namespace

std::string FailureReason(const platform::PortAddress& address, const ops::Outcome& outcome) {
    switch (outcome.verdict) {
    case ops::Verdict::PortNotOpen:
        return ops::OpenFailureText(address, outcome.openError) + OpenAdvice(outcome.openError);
    case ops::Verdict::ReaderStatus:
        return ops::ReaderStatusText(outcome.readerStatus) + StatusAdvice(outcome.readerStatus);
    case ops::Verdict::Refused:
        // A refusal has other causes too; only one that carries a card ID can be explained by
        // CardIdRefusal.
        if (!outcome.refusedCardId.empty()) return CardIdRefusal(outcome);
        return ops::FailureText(address, outcome);
    default:
        return ops::FailureText(address, outcome);
    }
}

std::string StatusMeaning(const std::string& status) {
    return ReaderLink::StatusMeaning(status) + StatusAdvice(status);
}

std::string RenumberAdvice(int portNumber) {
    const std::string com = "COM" + std::to_string(portNumber);
    // The numbering in force decides the remedy: with a port map the tool can assign a number
    // itself, otherwise it is changed in Device Manager.
    if (platform::WhoNumbersComPorts() == platform::ComNumbering::PortMap)
        return "the window lists COM1 to COM20; `kamplo-ic map N PATH` gives this device a number "
               "there (" +
               com + " as it is now)";
    return "the window lists COM1 to COM20; give " + com +
           " a lower number in Device Manager: Ports (COM & LPT), the port's Properties, Port "
           "Settings, Advanced, COM Port Number";
}

// What the common adapters are set to at every plug-in unless told otherwise, and what the
// low-latency flag gives.
constexpr int LowestLatencyMs = 1;

std::vector<std::string> LatencyTimerLines(const platform::LatencyTimer& timer) {
    // A negative value stands for a timer that could not be told, so there is no line at all.
    if (timer.ms < 0) return {};
    std::vector<std::string> lines = {"latency timer " + std::to_string(timer.ms) + " ms (" +
                                      timer.setting + ")"};
    // At 0 or 1 ms the value alone is enough; 16 ms goes on to the cost and the remedy, three
    // lines in all.
    if (timer.ms <= LowestLatencyMs) return lines;
    lines.push_back("above 1 ms: the last bytes of each reply can wait that long; kamplo-ic asks "
                    "for 1 ms while it has the port open");
    if (platform::WhoNumbersComPorts() == platform::ComNumbering::PortMap)
        lines.push_back("to keep 1 ms: the package's udev rule 60-kamplo-ic-latency.rules (see "
                        "ports.md, \"The adapter's latency timer\"), then plug the adapter in "
                        "again");
    else
        lines.push_back("to keep 1 ms: Device Manager, Ports (COM & LPT), the port's Properties, "
                        "Port Settings, Advanced, Latency Timer (msec) 1");
    return lines;
}

std::string LatencyTimerNote(const platform::LatencyTimer& timer) {
    // This one test also covers the negative, unknown value that LatencyTimerLines checks
    // separately.
    if (timer.ms <= LowestLatencyMs) return {};
    return "latency timer " + std::to_string(timer.ms) + " ms, above 1 ms: see `kamplo-ic ports`";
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
    case ExitRecordsHeld:
        return "the plant database holds records back by a rule of its own";
    case ExitInterrupted:
        return "stopped by a signal";
    default:
        // A status without words of its own is shown by number, so 141 gives "status 141".
        return "status " + std::to_string(status);
    }
}

} // namespace cli
