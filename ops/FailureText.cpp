/*
 * Turns the facts of a failed operation into one English sentence, with no I/O and no state of its
 * own. FailureText picks a builder by the outcome's verdict, and each builder reads just the
 * fields that go with that verdict, so whoever fills an Outcome must set those together. Open
 * failures go through WhereItLed, which names the port, and mostly end with what InOsWords adds. A
 * verdict or refusal with no sentence here gives an empty string, which callers must expect.
 */
#include "FailureText.h"

namespace ops {
namespace {

// " (Is a directory, errno 21)", or nothing when the OS said nothing.
std::string InOsWords(const platform::OpenError& error) {
    // The leading space belongs to the result, so callers append it without testing whether there
    // is any OS text.
    return error.osText.empty() ? "" : " (" + error.osText + ")";
}

} // namespace

// A device path is shown as the device the open arrived at, or as the address's own path when the
// error names no device.
std::string WhereItLed(const platform::PortAddress& address, const platform::OpenError& error) {
    if (!address.IsCom()) return error.device.empty() ? address.path : error.device;
    // Where a COM number opens its own name (Windows), that name says it all.
    if (error.device.empty() || error.device == "\\\\.\\COM" + std::to_string(address.number))
        return error.device.empty() ? address.DisplayName() : error.device;
    // Only a COM number that led to a differently named device gets here. The name it went through
    // is added when it tells more: a via equal to the device would print the same path twice.
    if (!error.via.empty() && error.via != error.device)
        return address.DisplayName() + " (" + error.device + ", through " + error.via + ")";
    return address.DisplayName() + " (" + error.device + ")";
}

// The number checks come before the switch because their sentences name the number alone, with no
// device.
std::string OpenFailureText(const platform::PortAddress& address,
                            const platform::OpenError& error) {
    using platform::OpenFailure;
    // COM0 is no built-in port anywhere; a driver (or the port map) can make one.
    if (address.IsCom() && address.number == 0 && error.kind == OpenFailure::NotAPortNumber)
        return "COM0 leads nowhere: no driver made one, and the port map has no com0";
    // A negative COM number ends here whatever kind the error has. COM0 has its own sentence above
    // for this kind; with another kind, such as InUse, it goes on to the switch like any other
    // port.
    if (error.kind == OpenFailure::NotAPortNumber || (address.IsCom() && address.number < 0))
        return "COM" + std::to_string(address.number) + " is not a port number (they start at 1)";
    const std::string where = WhereItLed(address, error);
    switch (error.kind) {
    case OpenFailure::NoSuchDevice:
        return "no such device: " + where + InOsWords(error);
    case OpenFailure::InUse:
        // A known holder replaces the OS text; without one, the OS's words are the only detail
        // left to give.
        if (!error.holder.empty()) return "port in use: " + where + " is in use by " + error.holder;
        return "port in use: another program has " + where + " open" + InOsWords(error);
    case OpenFailure::AccessDenied:
        return "permission denied: " + where + InOsWords(error);
    case OpenFailure::NotASerialPort:
        return "not a serial port: " + where + InOsWords(error);
    case OpenFailure::NotAReaderPort:
        // The terminal's role is the whole explanation here, so no OS text is added.
        switch (error.role) {
        case platform::TerminalRole::Console:
            return "refused: " + where +
                   " is the system console: what is written there goes to the system's messages, "
                   "not to a reader";
        case platform::TerminalRole::VirtualTerminal:
            return "refused: " + where + " is a virtual terminal (a screen), not a serial port";
        case platform::TerminalRole::OwnTerminal:
            return "refused: " + where + " is the terminal this program runs in";
        // This break leaves the inner switch only and lands on the general refusal just below it.
        case platform::TerminalRole::None:
            break;
        }
        return "refused: " + where + " is no reader's port";
    case OpenFailure::None:
        return "no error";
    // NotAPortNumber has already returned above the switch, so Other is the kind that reaches the
    // last sentence.
    case OpenFailure::NotAPortNumber:
    case OpenFailure::Other:
        break;
    }
    return "the port could not be opened: " + where + InOsWords(error);
}

std::string ReplyFaultText(const Outcome& outcome) {
    switch (outcome.replyFault) {
    case ReplyFault::Incomplete:
        return "an incomplete reply: " + std::to_string(outcome.replyLength) +
               " bytes, then silence";
    case ReplyFault::BadChecksum:
        return "a reply whose checksum digits are wrong";
    case ReplyFault::OtherCommand:
        // The std::string is needed: a literal plus a char would move the pointer instead of
        // appending the letter.
        return std::string("only a reply for command ") + outcome.otherCommand + " came, not for " +
               outcome.request + ": a late answer to an earlier request";
    case ReplyFault::Endless:
        // Integer division drops any part of a second, so a bound of 2500 ms would read "2 s".
        return "a reply that did not end within " +
               std::to_string(ReaderLink::LongestExchangeMs / 1000) + " s (" +
               std::to_string(outcome.replyLength) + " bytes so far)";
    case ReplyFault::WrongLength:
        // For a read both lengths count data digits, not frame bytes, as ops::Read fills them: two
        // blocks asked for make expectedLength 16.
        if (outcome.request == 'H')
            return "a read reply of " + std::to_string(outcome.replyLength) +
                   " data digits, where " + std::to_string(outcome.expectedLength) +
                   " are expected (8 a block)";
        return std::string(outcome.request == 'S' ? "a serial-number reply" : "a reply") + " of " +
               std::to_string(outcome.replyLength) + " bytes, where " +
               std::to_string(outcome.expectedLength) + " are expected";
    case ReplyFault::NulByte:
        return std::string("the reply to ") + outcome.request +
               " carried a 0x00 byte, where its text ends: what it says is cut short";
    // A NoReply outcome whose fault was left at None reads the same as plain silence.
    case ReplyFault::None:
    case ReplyFault::Silence:
        break;
    }
    return "no reply within the silence limit";
}

// A status without a known meaning is still reported by its bare code, with no colon after it.
std::string ReaderStatusText(const std::string& status) {
    const std::string meaning = ReaderLink::StatusMeaning(status);
    return "the reader answered status " + status + (meaning.empty() ? "" : ": " + meaning);
}

std::string RefusalText(const Outcome& outcome) {
    switch (outcome.refusal) {
    case ReaderLink::CommandProblem::TooLong:
        return "not sent: the request would be " + std::to_string(outcome.requestLength) +
               " bytes, " + std::to_string(ReaderLink::LongestCommand) + " at most";
    case ReaderLink::CommandProblem::ControlByte:
        return "not sent: the request holds a control character (a byte below 0x20), which would "
               "break its frame";
    case ReaderLink::CommandProblem::None:
        break;
    }
    // Nothing was refused, so there is nothing to say.
    return {};
}

std::string FailureText(const platform::PortAddress& address, const Outcome& outcome) {
    switch (outcome.verdict) {
    case Verdict::PortNotOpen:
        return OpenFailureText(address, outcome.openError);
    case Verdict::NoReply:
        return ReplyFaultText(outcome);
    case Verdict::ReaderStatus:
        return ReaderStatusText(outcome.readerStatus);
    case Verdict::Refused:
        return RefusalText(outcome);
    // Success, no card, stops and the test's own verdicts end here; their callers word those
    // themselves.
    default:
        return {};
    }
}

} // namespace ops
