#include "ReaderOperations.h"

#include "LogLines.h"
#include "link/ReaderLink.h"
#include "platform/Pause.h"

#include <cctype>
#include <cstdlib>
#include <map>

namespace ops {

const char* const LineSettingsText = "115200,n,8,1";

namespace {

void (*settlePause)(uint32_t) = nullptr;

// Opens the port or reuses it; true with the settle done when it is open.
bool OpenAndSettle(const Target& target, Outcome& outcome) {
    if (!ReaderLink::OpenPort(target.address, target.settings)) {
        outcome.verdict = Verdict::PortNotOpen;
        outcome.openError = ReaderLink::LastOpenError();
        return false;
    }
    if (target.settle == Settle::EveryOperation || ReaderLink::OpenedAnew())
        (settlePause ? settlePause : platform::Pause)(SettleMs);
    return true;
}

// A failed exchange: a stop that was asked for, a reader that answered with another status,
// or none that answered validly.
void FailExchange(Outcome& outcome) {
    outcome.success = false;
    if (ReaderLink::CancelRequested()) {
        outcome.verdict = Verdict::Cancelled;
    } else if (ReaderLink::RunLimitPassed()) {
        outcome.verdict = Verdict::TimedOut;
    } else if (ReaderLink::LastReplyValid()) {
        outcome.verdict = Verdict::ReaderStatus;
        outcome.readerStatus = ReaderLink::ReplyStatus();
    } else {
        outcome.verdict = Verdict::NoReply;
        const int length = ReaderLink::ReplyLength();
        switch (ReaderLink::LastExchangeEnd()) {
        case ReaderLink::ExchangeEnd::Incomplete:
            outcome.replyFault = "incomplete-reply";
            outcome.replyFaultText =
                "an incomplete reply: " + std::to_string(length) + " bytes, then silence";
            break;
        case ReaderLink::ExchangeEnd::BadChecksum:
            outcome.replyFault = "bad-checksum";
            outcome.replyFaultText = "a reply whose checksum digits are wrong";
            break;
        default:
            outcome.replyFault = "no-reply";
            outcome.replyFaultText = "no reply within the silence limit";
        }
    }
}

// A request the link would not send: why, in a sentence; empty when it can be sent.
std::string Refusal(const std::string& request) {
    switch (ReaderLink::CheckCommand(request)) {
    case ReaderLink::CommandProblem::TooLong:
        return "the request would be " + std::to_string(request.size()) + " bytes, " +
               std::to_string(ReaderLink::LongestCommand) + " at most";
    case ReaderLink::CommandProblem::ControlByte:
        return "the request holds a control character (a byte below 0x20), which would break "
               "its frame";
    case ReaderLink::CommandProblem::None:
        break;
    }
    return {};
}

bool OpenOrReport(const Target& target, Outcome& outcome, const LineSink& log) {
    if (OpenAndSettle(target, outcome)) return true;
    log(LogLines::OpenPortError(target.address.LogName()));
    return false;
}

} // namespace

void UseSettlePause(void (*pause)(uint32_t)) {
    settlePause = pause;
}

// ---- Link, Card, Read, Write ------------------------------------------------------------

Outcome Link(const Target& target, const LineSink& log) {
    Outcome o;
    if (!OpenAndSettle(target, o)) return o;
    const std::string port = target.address.LogName();
    log(LogLines::LinkAttempt(port));
    if (!ReaderLink::ReadSerialNumber(o.serialNumber)) {
        FailExchange(o);
        // A reader that answered with the wrong length has not answered as a reader does.
        if (o.verdict == Verdict::ReaderStatus) {
            o.verdict = Verdict::NoReply;
            o.replyFault = "wrong-length";
            o.replyFaultText = "a serial-number reply of " +
                               std::to_string(ReaderLink::ReplyLength()) +
                               " bytes, where 13 are expected";
        }
        o.readerStatus.clear();
        return o;
    }
    log(LogLines::LinkOk(port));
    log(LogLines::ReaderSerialNumber(o.serialNumber));
    // A reader that does not tell its version is still linked.
    o.hasVersion = ReaderLink::ReadVersion(o.version);
    if (o.hasVersion) log(LogLines::ReaderVersion(o.version));
    o.success = true;
    return o;
}

void ReportLinkFailure(const Outcome& link, const LineSink& log) {
    if (!link.success) log(LogLines::Failed());
}

Outcome Card(const Target& target, const LineSink& log) {
    Outcome o;
    if (!OpenOrReport(target, o, log)) return o;
    switch (ReaderLink::ReadCardId(o.cardId)) {
    case ReaderLink::CardAnswer::Card:
        log(LogLines::CardId(o.cardId));
        o.success = true;
        return o;
    case ReaderLink::CardAnswer::NoCard:
        // A valid answer: the reader works, there is just no card in its field.
        log(LogLines::NoCard());
        o.verdict = Verdict::NoCard;
        o.success = true;
        return o;
    case ReaderLink::CardAnswer::NoReply:
        break;
    }
    log(LogLines::Failed());
    FailExchange(o);
    return o;
}

Outcome Read(const Target& target, const std::string& cardId, const std::string& firstBlock,
             const std::string& blockNumber, const LineSink& log) {
    Outcome o;
    if (!OpenOrReport(target, o, log)) return o;
    if (ReaderLink::ReadBlocks(cardId, firstBlock, blockNumber, o.blockData)) {
        log(LogLines::BlockData(o.blockData));
        o.success = true;
        return o;
    }
    log(LogLines::Failed());
    FailExchange(o);
    return o;
}

Outcome Write(const Target& target, const std::string& cardId, const std::string& firstBlock,
              const std::string& blockNumber, const std::string& data, const LineSink& log) {
    Outcome o;
    if (!OpenOrReport(target, o, log)) return o;
    if (ReaderLink::WriteBlocks(cardId, firstBlock, blockNumber, data)) {
        log(LogLines::WriteData(data));
        o.success = true;
        return o;
    }
    log(LogLines::WriteFailed());
    FailExchange(o);
    o.refusal = Refusal(ReaderLink::WriteBlocksRequest(cardId, firstBlock, blockNumber, data));
    if (!o.refusal.empty()) o.verdict = Verdict::Refused;
    return o;
}

std::string StatusMeaning(const std::string& status) {
    static const std::map<std::string, std::string> meanings = {
        {"01", "no card in the field"},
        {"02", "the card ID does not match the card (or none was sent): run `card` first"},
        {"03", "a block out of range"},
        {"04", "parameters not hexadecimal, or write data of the wrong length"},
        {"05", "the card did not take the write"},
        {"0E", "a command the reader does not know"},
    };
    auto it = meanings.find(status);
    return it == meanings.end() ? std::string() : it->second;
}

std::string FailureReason(const platform::PortAddress& address, const Outcome& outcome) {
    switch (outcome.verdict) {
    case Verdict::PortNotOpen:
        return platform::ExplainOpenFailure(address, outcome.openError);
    case Verdict::NoReply:
        return outcome.replyFaultText;
    case Verdict::ReaderStatus: {
        const std::string meaning = StatusMeaning(outcome.readerStatus);
        return "the reader answered status " + outcome.readerStatus +
               (meaning.empty() ? "" : ": " + meaning);
    }
    case Verdict::Refused:
        return "not sent: " + outcome.refusal;
    default:
        return {};
    }
}

// ---- The write-and-read-back test ---------------------------------------------------------

std::string Complement(const std::string& hex) {
    const char* digits = "0123456789ABCDEF";
    std::string out = hex;
    for (char& c : out) {
        const char* at = std::char_traits<char>::find(digits, 16, c);
        if (at) c = digits[15 - (at - digits)];
    }
    return out;
}

namespace {

bool IsHexadecimal(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// "blocks 20–21" when the fields are hexadecimal numbers, else "blocks 20 +01".
std::string BlockSpan(const std::string& first, const std::string& further) {
    if (!IsHexadecimal(first) || !IsHexadecimal(further)) return "blocks " + first + " +" + further;
    const unsigned long from = std::strtoul(first.c_str(), nullptr, 16);
    const unsigned long to = from + std::strtoul(further.c_str(), nullptr, 16);
    if (to == from) return "block " + first;
    char last[16];
    std::snprintf(last, sizeof last, "%02lX", to);
    return "blocks " + first + "-" + last;
}

// Copies why a step failed (its verdict and what explains it) into another outcome.
void TakeFailure(Outcome& to, const Outcome& step) {
    to.verdict = step.verdict;
    to.readerStatus = step.readerStatus;
    to.openError = step.openError;
    to.refusal = step.refusal;
    to.replyFault = step.replyFault;
    to.replyFaultText = step.replyFaultText;
}

// Copies what a step took into the test's outcome, and why it failed when it did.
void Take(Outcome& t, const Outcome& step) {
    if (!step.serialNumber.empty()) t.serialNumber = step.serialNumber;
    if (step.hasVersion) {
        t.version = step.version;
        t.hasVersion = true;
    }
    if (!step.cardId.empty()) t.cardId = step.cardId;
    if (!step.success || step.verdict != Verdict::Ok) TakeFailure(t, step);
}

} // namespace

TestOutcome TestBlocks(const Target& target, const std::string& first, const std::string& further,
                       const LineSink& log) {
    TestOutcome t;
    const std::string range = "blocks " + first + " +" + further;
    auto fail = [&](const std::string& why) -> TestOutcome& {
        t.success = false;
        t.failure = why;
        log("FAIL: " + range + ": " + why);
        return t;
    };

    const Outcome link = Link(target, log);
    Take(t, link);
    if (!link.success) {
        ReportLinkFailure(link, log);
        return fail("no link");
    }
    const Outcome card = Card(target, log);
    Take(t, card);
    if (card.verdict != Verdict::Ok) return fail("no card");
    const std::string& id = card.cardId;

    const Outcome read = Read(target, id, first, further, log);
    Take(t, read);
    if (!read.success) return fail("read");
    t.original = read.blockData;
    if (!IsHexadecimal(t.original)) {
        t.verdict = Verdict::NothingTested;
        return fail("nothing was tested: the blocks read hold no hexadecimal data (\"" +
                    t.original + "\")");
    }
    t.pattern = Complement(t.original);
    log("Original data of " + BlockSpan(first, further) + ": " + t.original +
        " (put back at the end)");
    if (ReaderLink::CancelRequested() || ReaderLink::RunLimitPassed()) {
        t.verdict = ReaderLink::CancelRequested() ? Verdict::Cancelled : Verdict::TimedOut;
        return fail("stopped before writing; the card was not changed");
    }

    // From the first write on, the original goes back whatever happens, a stop included.
    ReaderLink::CancelShield finishTheRestore;
    std::string failure;
    Outcome check; // how the pattern's write and read-back went
    const Outcome write = Write(target, id, first, further, t.pattern, log);
    Take(check, write);
    if (!write.success) {
        failure = "write";
    } else {
        const Outcome back = Read(target, id, first, further, log);
        Take(check, back);
        if (!back.success)
            failure = "read back";
        else if (back.blockData != t.pattern) {
            check.verdict = Verdict::Mismatch;
            failure = "read back " + back.blockData + ", wrote " + t.pattern;
        }
    }

    const Outcome restoreWrite = Write(target, id, first, further, t.original, log);
    // Read back even when the restore's answer was lost: the reader may have stored it.
    const Outcome restoreRead = Read(target, id, first, further, log);
    const bool restored = restoreRead.success && restoreRead.blockData == t.original;
    t.cardChanged = !restored;

    const std::string span = BlockSpan(first, further);
    const bool oneBlock = span.compare(0, 6, "block ") == 0;
    std::string state;
    if (restored)
        state = "original data restored and verified";
    else if (restoreRead.success)
        state = "NOT restored: " + span + (oneBlock ? " holds " : " hold ") +
                restoreRead.blockData + (oneBlock ? ", it held " : ", they held ") + t.original;
    else
        state = "NOT restored: " + span + " could not be read back (" +
                (oneBlock ? "it may hold" : "they may hold") + " the pattern " + t.pattern + "), " +
                (oneBlock ? "it held " : "they held ") + t.original;

    if (failure.empty() && restored) {
        t.success = true;
        t.verdict = Verdict::Ok;
        log("PASS: " + range + ": written, read back and restored");
        return t;
    }
    if (failure.empty()) {
        // The pattern went through, but the original did not come back.
        Take(t, restoreWrite.success ? restoreRead : restoreWrite);
        if (restoreRead.success) t.verdict = Verdict::Mismatch;
        failure = "original data not restored";
    } else {
        TakeFailure(t, check);
    }
    fail(failure);
    log(state);
    return t;
}

} // namespace ops
