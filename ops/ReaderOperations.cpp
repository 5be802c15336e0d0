#include "ReaderOperations.h"

#include "LogLines.h"
#include "platform/Pause.h"

namespace ops {

const char* const LineSettingsText = "115200,n,8,1";

namespace {

// Null means platform::Pause. There is one for the whole program and no lock around it, so change
// it only while no operation runs.
void (*settlePause)(uint32_t) = nullptr;

// Opens the port or reuses it; true with the settle done when it is open.
bool OpenAndSettle(ReaderLink::Link& link, const Target& target, Outcome& outcome) {
    // A port opened anew settles while the opener finishes its checks; a reused one here.
    if (!ReaderLink::OpenPort(link, target.address, target.settings, SettleAfterOpening)) {
        outcome.verdict = Verdict::PortNotOpen;
        outcome.openError = ReaderLink::LastOpenError(link);
        return false;
    }
    if (target.settle == Settle::EveryOperation && !ReaderLink::OpenedAnew(link))
        SettleAfterOpening();
    return true;
}

// A failed exchange: a stop that was asked for, a reader that answered with another status,
// or none that answered validly.
void FailExchange(const ReaderLink::Link& link, Outcome& outcome, char request) {
    outcome.request = request;
    switch (ReaderLink::LastExchangeEnd(link)) {
    case ReaderLink::ExchangeEnd::Cancelled:
        outcome.verdict = Verdict::Cancelled;
        return;
    case ReaderLink::ExchangeEnd::TimedOut:
        outcome.verdict = Verdict::TimedOut;
        return;
    case ReaderLink::ExchangeEnd::Valid:
        outcome.verdict = Verdict::ReaderStatus;
        outcome.readerStatus = ReaderLink::ReplyStatus(link);
        return;
    case ReaderLink::ExchangeEnd::Incomplete:
        outcome.verdict = Verdict::NoReply;
        outcome.replyFault = ReplyFault::Incomplete;
        outcome.replyLength = ReaderLink::ReplyLength(link);
        return;
    case ReaderLink::ExchangeEnd::BadChecksum:
        outcome.verdict = Verdict::NoReply;
        outcome.replyFault = ReplyFault::BadChecksum;
        return;
    case ReaderLink::ExchangeEnd::OtherCommand:
        outcome.verdict = Verdict::NoReply;
        outcome.replyFault = ReplyFault::OtherCommand;
        outcome.otherCommand = ReaderLink::LastOtherCommand(link);
        return;
    case ReaderLink::ExchangeEnd::Endless:
        outcome.verdict = Verdict::NoReply;
        outcome.replyFault = ReplyFault::Endless;
        outcome.replyLength = ReaderLink::ReplyLength(link);
        return;
    case ReaderLink::ExchangeEnd::NotSent:
    case ReaderLink::ExchangeEnd::Silence:
        break;
    }
    outcome.verdict = Verdict::NoReply;
    outcome.replyFault = ReplyFault::Silence;
}

// The blocks a read of `blockNumber` asks for, read as the number of blocks after the first;
// -1 when the field is not two hexadecimal digits, which the reader itself refuses.
int BlocksAsked(const std::string& blockNumber) {
    int further = 0;
    if (blockNumber.size() != 2) return -1;
    for (char c : blockNumber) {
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (digit < 0) return -1;
        further = further * 16 + digit;
    }
    return further + 1;
}

// One or more whole blocks of hexadecimal digits (8 a block, 4 bytes).
bool IsWholeBlocks(const std::string& data) {
    return !data.empty() && data.size() % ReaderLink::BlockDataDigits == 0 &&
           ReaderLink::IsHexDigits(data);
}

// A request that was not sent because it can't be framed: why, and the card ID when the
// trouble is in it.
void TakeRefusal(Outcome& outcome, const std::string& request, const std::string& cardId) {
    outcome.refusal = ReaderLink::CheckCommand(request);
    if (outcome.refusal == ReaderLink::CommandProblem::None) return;
    outcome.verdict = Verdict::Refused;
    outcome.requestLength = request.size();
    if (ReaderLink::CheckCommand(cardId) == ReaderLink::CommandProblem::ControlByte)
        outcome.refusedCardId = cardId;
}

bool OpenOrReport(ReaderLink::Link& link, const Target& target, Outcome& outcome,
                  const LineSink& log) {
    if (OpenAndSettle(link, target, outcome)) return true;
    log(LogLines::OpenPortError(target.address.LogName()));
    return false;
}

// Asks the reader its serial number; false with the failure's facts when it did not tell it.
bool AskSerialNumber(ReaderLink::Link& link, const Target& target, Outcome& o) {
    if (ReaderLink::ReadSerialNumber(link, o.serialNumber, target.control)) return true;
    FailExchange(link, o, 'S');
    // A reader that answered with the wrong length has not answered as a reader does.
    if (o.verdict == Verdict::ReaderStatus) {
        o.verdict = Verdict::NoReply;
        o.replyFault = ReplyFault::WrongLength;
        o.replyLength = ReaderLink::ReplyLength(link);
        o.expectedLength = ReaderLink::SerialNumberReplyLength;
    }
    o.readerStatus.clear();
    return false;
}

} // namespace

void SettleAfterOpening() {
    (settlePause ? settlePause : platform::Pause)(SettleMs);
}

void UseSettlePause(void (*pause)(uint32_t)) {
    settlePause = pause;
}

Outcome Link(ReaderLink::Link& link, const Target& target, const LineSink& log) {
    Outcome o;
    if (!OpenAndSettle(link, target, o)) return o;
    const std::string port = target.address.LogName();
    log(LogLines::LinkAttempt(port));
    if (!AskSerialNumber(link, target, o)) return o;
    log(LogLines::LinkOk(port));
    log(LogLines::ReaderSerialNumber(o.serialNumber));
    // A reader that does not tell its version is still linked.
    o.hasVersion = ReaderLink::ReadVersion(link, o.version, target.control);
    if (o.hasVersion) log(LogLines::ReaderVersion(o.version));
    return o;
}

Outcome Identify(ReaderLink::Link& link, const Target& target) {
    return Link(link, target, [](const std::string&) {});
}

// Covers a port that did not open as well as a failed exchange, since Link logs neither.
void ReportLinkFailure(const Outcome& link, const LineSink& log) {
    if (link.verdict != Verdict::Ok) log(LogLines::Failed());
}

Outcome Card(ReaderLink::Link& link, const Target& target, const LineSink& log) {
    Outcome o;
    if (!OpenOrReport(link, target, o, log)) return o;
    switch (ReaderLink::ReadCardId(link, o.cardId, target.control)) {
    case ReaderLink::CardAnswer::Card:
        log(LogLines::CardId(o.cardId));
        return o;
    case ReaderLink::CardAnswer::NoCard:
        // A valid answer: the reader works, there is just no card in its field.
        log(LogLines::NoCard());
        o.verdict = Verdict::NoCard;
        return o;
    case ReaderLink::CardAnswer::NoReply:
        break;
    }
    log(LogLines::Failed());
    FailExchange(link, o, 'G');
    return o;
}

Outcome Read(ReaderLink::Link& link, const Target& target, const std::string& cardId,
             const std::string& firstBlock, const std::string& blockNumber, const LineSink& log) {
    Outcome o;
    if (!OpenOrReport(link, target, o, log)) return o;
    if (ReaderLink::ReadBlocks(link, cardId, firstBlock, blockNumber, o.blockData,
                               target.control)) {
        // Data that is not whole blocks is no answer, however well framed; how many blocks
        // the block number stands for is the reader's to say, unless the target holds it to
        // the number plus one.
        const int asked = BlocksAsked(blockNumber);
        if (asked < 0) {
            log(LogLines::BlockData(o.blockData));
            return o;
        }
        const int sent = static_cast<int>(o.blockData.size()) / ReaderLink::BlockDataDigits;
        if (IsWholeBlocks(o.blockData) && (!target.strictBlocks || sent == asked)) {
            o.blocksAsked = asked;
            o.blocksSent = sent;
            log(LogLines::BlockData(o.blockData));
            return o;
        }
        const int expected = ReaderLink::BlockDataDigits * asked;
        log(LogLines::Failed());
        o.verdict = Verdict::NoReply;
        o.replyFault = ReplyFault::WrongLength;
        o.request = 'H';
        o.replyLength = static_cast<int>(o.blockData.size());
        o.expectedLength = expected;
        o.blockData.clear();
        return o;
    }
    log(LogLines::Failed());
    FailExchange(link, o, 'H');
    TakeRefusal(o, ReaderLink::ReadBlocksRequest(cardId, firstBlock, blockNumber), cardId);
    return o;
}

Outcome Write(ReaderLink::Link& link, const Target& target, const std::string& cardId,
              const std::string& firstBlock, const std::string& blockNumber,
              const std::string& data, const LineSink& log) {
    Outcome o;
    if (!OpenOrReport(link, target, o, log)) return o;
    if (ReaderLink::WriteBlocks(link, cardId, firstBlock, blockNumber, data, target.control)) {
        log(LogLines::WriteData(data));
        return o;
    }
    log(LogLines::WriteFailed());
    FailExchange(link, o, 'I');
    TakeRefusal(o, ReaderLink::WriteBlocksRequest(cardId, firstBlock, blockNumber, data), cardId);
    return o;
}

// ---- On the program's link ---------------------------------------------------------------

Outcome Link(const Target& target, const LineSink& log) {
    return Link(ReaderLink::ProgramLink(), target, log);
}
Outcome Card(const Target& target, const LineSink& log) {
    return Card(ReaderLink::ProgramLink(), target, log);
}
Outcome Read(const Target& target, const std::string& cardId, const std::string& firstBlock,
             const std::string& blockNumber, const LineSink& log) {
    return Read(ReaderLink::ProgramLink(), target, cardId, firstBlock, blockNumber, log);
}
Outcome Write(const Target& target, const std::string& cardId, const std::string& firstBlock,
              const std::string& blockNumber, const std::string& data, const LineSink& log) {
    return Write(ReaderLink::ProgramLink(), target, cardId, firstBlock, blockNumber, data, log);
}

} // namespace ops
