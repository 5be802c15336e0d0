#include "StepRunner.h"

#include "ops/TestSequence.h"
#include "ops/Waits.h"

#include <algorithm>
#include <cstdio>

namespace station {
namespace {

using records::Outcome;

// How often card --wait asks.
constexpr uint32_t CardPollMs = 200;

Outcome OutcomeOfReply(ops::ReplyFault fault) {
    switch (fault) {
    case ops::ReplyFault::Incomplete:
        return Outcome::IncompleteReply;
    case ops::ReplyFault::BadChecksum:
        return Outcome::BadChecksum;
    case ops::ReplyFault::WrongLength:
        return Outcome::WrongLength;
    case ops::ReplyFault::OtherCommand:
        return Outcome::OtherCommand;
    case ops::ReplyFault::Endless:
        return Outcome::EndlessReply;
    case ops::ReplyFault::NulByte:
        return Outcome::NulInReply;
    case ops::ReplyFault::None:
    case ops::ReplyFault::Silence:
        break;
    }
    return Outcome::NoReply;
}

struct StepEnd {
    int exitStatus;
    Outcome outcome;
};

StepEnd EndOf(const ops::Outcome& o) {
    switch (o.verdict) {
    case ops::Verdict::Ok:
        return {ExitOk, Outcome::Ok};
    case ops::Verdict::NoCard:
        return {ExitNoCard, Outcome::NoCard};
    case ops::Verdict::PortNotOpen:
        return {ExitPortNotOpen, Outcome::PortNotOpen};
    case ops::Verdict::NoReply:
        return {ExitNoReply, OutcomeOfReply(o.replyFault)};
    case ops::Verdict::ReaderStatus:
        return {ExitReaderStatus, Outcome::ReaderStatus};
    case ops::Verdict::Refused:
        // A card ID the reader sent that no request can carry is no valid answer of it; what
        // else can't be framed came from the command line.
        return {o.refusedCardId.empty() ? ExitUsage : ExitNoReply, Outcome::Refused};
    case ops::Verdict::Cancelled:
        return {ExitInterrupted, Outcome::Interrupted};
    case ops::Verdict::TimedOut:
        return {ExitNoReply, Outcome::TimedOut};
    case ops::Verdict::Mismatch:
        return {ExitMismatch, Outcome::Mismatch};
    case ops::Verdict::NothingTested:
        return {ExitMismatch, Outcome::NothingTested};
    }
    return {ExitOther, Outcome::NoReply};
}

std::string Seconds(long milliseconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(milliseconds) / 1000.0);
    return text;
}

long MsSince(const ReaderLink::Link& link, uint64_t startUs) {
    return static_cast<long>((ops::Microseconds(link) - startUs) / 1000u);
}

} // namespace

StepRunner::StepRunner(ReaderLink::Link& link, const Settings& settings, Events& events,
                       const platform::StopSignalCell* stop, Say say)
    : link_(link), settings_(settings), events_(events), say_(std::move(say)), stop_(stop) {
    target_.address = settings.address;
    // The steps share one open port: it settles once, after it was really opened (again after
    // a device that went away was opened anew).
    target_.settle = ops::Settle::AfterOpening;
    target_.control.cancel = stop;
    target_.control.exchangeLimitMs = ReaderLink::LongestExchangeMs;
    target_.strictBlocks = settings.strictBlocks;
    // A reply whose body holds a 0x00 byte reads, as text, only up to it: the step that took
    // it has not heard the reader out.
    target_.control.observer = [this, watch = settings.observer](const ReaderLink::TraceEvent& e) {
        if (e.kind == ReaderLink::TraceEvent::Kind::Sent && e.bytes.size() > 1) {
            sentCommand_ = e.bytes[1];
            requestSentUs_ = ops::Microseconds(link_);
        }
        if (e.kind == ReaderLink::TraceEvent::Kind::Received)
            slowestReplyUs_ = std::max(slowestReplyUs_, ops::Microseconds(link_) - requestSentUs_);
        if (e.kind == ReaderLink::TraceEvent::Kind::Received && e.ok && nulRequest_ == 0 &&
            e.bytes.size() > 2 && e.bytes.find('\0', 1) != std::string::npos)
            nulRequest_ = sentCommand_ ? sentCommand_ : '?';
        // Replies carry the letter of the command they answer after their start byte: another
        // letter is a late answer to an earlier request, which the link took as the reply.
        std::string note;
        if (e.kind == ReaderLink::TraceEvent::Kind::Received && e.ok && e.bytes.size() > 1 &&
            sentCommand_ && e.bytes[1] != sentCommand_) {
            note = std::string("the reply is for command ") + e.bytes[1] + ", not " + sentCommand_ +
                   ": a late answer to an earlier request?";
            notes_.push_back(note);
        }
        if (watch) watch(e, note);
    };
    patient_ = settings.repeat != 1;
}

void StepRunner::StartRunClock() {
    target_.control.deadline.reset();
    if (settings_.timeoutSeconds > 0)
        target_.control.deadline =
            ReaderLink::DeadlineIn(link_, static_cast<uint32_t>(settings_.timeoutSeconds) * 1000u);
}

void StepRunner::StartRun() {
    StartRunClock();
    cardId_.clear();
    deviceWaitMs_ = 0;
}

void StepRunner::RunEnded(const std::string& cardTested) {
    if (cardTested.empty()) return;
    lastRunCard_ = cardTested;
    noCardSinceLastRun_ = false;
}

bool StepRunner::WaitForDevice(StepReport& r, const ops::Outcome& missing) {
    if (missing.openError.kind == platform::OpenFailure::InUse)
        events_.PortHeld(target_.address, missing.openError.holder);
    else
        events_.DeviceGone(target_.address, missing.openError.device);
    const ops::DeviceWait wait = ops::WaitForDevice(link_, target_);
    r.record.deviceWaitMs += wait.waitedMs;
    deviceWaitMs_ += wait.waitedMs;
    if (!wait.back) return false;
    events_.DeviceBack(target_.address, wait.waitedMs);
    StartRunClock();
    return true;
}

template <class Operation, class Retryable>
auto StepRunner::Patiently(StepReport& r, Operation op, Retryable retryable) -> decltype(op()) {
    for (;;) {
        const size_t linesBefore = r.record.lines.size();
        auto o = op();
        if (!patient_ || !ops::DeviceMissing(link_, o) || !retryable(o) || StopRequested())
            return o;
        if (!WaitForDevice(r, o)) {
            o.verdict = ops::Verdict::Cancelled;
            return o;
        }
        // The attempt that found no device is not the step's: the one after the wait is.
        r.record.lines.resize(linesBefore);
    }
}

void StepRunner::Line(StepReport& r, const std::string& line) {
    r.record.lines.push_back(line);
    say_("line", line);
    events_.Line(line);
}

ops::Outcome StepRunner::WaitForCard(const Step& step, StepReport& r) {
    const uint64_t start = ops::Microseconds(link_);
    const auto waited = [this, &start] { return MsSince(link_, start); };
    // The card's wait is the operator's time: a reader gone meanwhile is the device's wait,
    // kept apart, so that the two add up to the time spent.
    const long deviceWaitBefore = r.record.deviceWaitMs;
    const auto waitedForCard = [&] {
        return std::max(0L, waited() - (r.record.deviceWaitMs - deviceWaitBefore));
    };
    // The operator's time is not the reader's: --timeout counts from when the card is there.
    target_.control.deadline.reset();
    // Only the last answer's lines are the step's: a "No Card" a poll would say nothing new.
    std::vector<std::string> lines;
    const ops::LineSink keep = [&lines](const std::string& line) { lines.push_back(line); };
    ops::Outcome o;
    bool toldSameCard = false, sameCard = false, prompted = false, takenAway = false;
    bool inputEnded = false; // while the once values were given again
    for (;;) {
        lines.clear();
        o = ops::Card(link_, target_, keep);
        // What the answer says counts even when a stop came while it was on its way: the card
        // the last run tested is no new card, stop or not.
        if (o.verdict == ops::Verdict::NoCard) noCardSinceLastRun_ = true;
        sameCard = step.newCard && o.verdict == ops::Verdict::Ok && o.cardId == lastRunCard_ &&
                   !noCardSinceLastRun_;
        if (StopRequested()) break;
        // A reader unplugged while the station waits for a card is waited for in turn.
        if (ops::DeviceMissing(link_, o)) {
            if (!WaitForDevice(r, o)) {
                o.verdict = ops::Verdict::Cancelled;
                break;
            }
            target_.control.deadline.reset();
            continue;
        }
        if (sameCard && !toldSameCard) {
            events_.SameCardStill(o.cardId);
            toldSameCard = true;
        } else if (toldSameCard && o.verdict == ops::Verdict::NoCard && !takenAway) {
            events_.SameCardGone();
            takenAway = true;
        }
        if (o.verdict != ops::Verdict::NoCard && !sameCard) break;
        if (step.waitSeconds > 0 && waited() >= step.waitSeconds * 1000L) break;
        if (!prompted) {
            events_.WaitingForCard(step);
            prompted = true;
        }
        events_.CardPoll();
        // The once values given again before the card comes: the card is the new lot's.
        if (changeAsked_ && settings_.answers && settings_.answers->ChangeAsked()) {
            if (!changeAsked_()) {
                inputEnded = true;
                break;
            }
            prompted = false;
            continue;
        }
        if (!ops::Rest(target_, CardPollMs)) break;
    }
    if (sameCard) {
        // The card still there is not the one asked for.
        o = ops::Outcome{};
        o.verdict = ops::Verdict::NoCard;
        lines.clear();
    }
    // A stop while no card was there ends the wait, however the last poll was answered.
    const bool stopped = (StopRequested() || inputEnded) && o.verdict != ops::Verdict::Ok;
    if (stopped) o.verdict = ops::Verdict::Cancelled;
    r.stoppedWaitingForCard = stopped;
    if (prompted) events_.CardWaitOver();
    StartRunClock();
    for (const std::string& line : lines)
        Line(r, line);
    if (o.verdict == ops::Verdict::Ok) {
        const long cardWaitMs = waitedForCard();
        Line(r, "Card at the reader after " + Seconds(cardWaitMs));
        r.record.cardWaitMs = cardWaitMs;
    } else if (stopped || o.verdict == ops::Verdict::NoCard) {
        events_.CardWaitEnded(step, stopped, waited());
    }
    return o;
}

void StepRunner::TellBlockCount(const Step& step, const ops::Outcome& o) {
    if (o.blocksSent > 0 && o.blocksSent != o.blocksAsked)
        events_.BlockCountDiffers(StepName(step.kind), step.blocks, o.blocksAsked, o.blocksSent);
}

void StepRunner::AddStatus(StepReport& r, const ops::Outcome& o) {
    if (o.verdict != ops::Verdict::ReaderStatus) return;
    r.record.readerStatus = o.readerStatus;
    r.record.statusMeaning = events_.StatusMeaning(o.readerStatus);
}

void StepRunner::Conclude(StepReport& r, const ops::Outcome& reported) {
    ops::Outcome o = reported;
    if (o.verdict == ops::Verdict::Ok && nulRequest_ != 0) {
        o.verdict = ops::Verdict::NoReply;
        o.replyFault = ops::ReplyFault::NulByte;
        o.request = nulRequest_;
    }
    nulRequest_ = 0;
    const StepEnd end = EndOf(o);
    r.record.exitStatus = end.exitStatus;
    r.record.outcome = end.outcome;
    if (o.verdict != ops::Verdict::Ok)
        events_.OperationFailed(r.record.step, target_.address, o, !cardId_.empty());
    r.record.serialNumber = o.serialNumber;
    if (o.hasVersion) r.record.version = o.version;
    r.record.cardId = o.cardId;
}

void StepRunner::CheckLimits(const Step& step, StepReport& r) const {
    records::StepRecord& record = r.record;
    const bool otherStatus = record.outcome == Outcome::ReaderStatus;
    if (step.limits.empty() || (record.outcome != Outcome::Ok && !otherStatus)) return;
    bool statusTaken = false, allPass = true;
    for (const Limit& limit : step.limits) {
        const QuantityRow& quantity = QuantityRowOf(limit.of);
        // A reader that refused the work showed nothing but its status.
        if (otherStatus && !quantity.Has(QuantityRow::ShownWhenRefused)) continue;
        r.measurements.push_back(
            Measure(limit, {record, static_cast<long long>(slowestReplyUs_), &step}));
        const bool pass = r.measurements.back().pass;
        allPass = allPass && pass;
        statusTaken = statusTaken || (quantity.Has(QuantityRow::TakesStatus) && pass);
    }
    if (otherStatus && !statusTaken) return; // the reader's status fails it, as without a plan
    if (allPass) {
        record.outcome = Outcome::Ok;
        record.exitStatus = ExitOk;
    } else {
        record.outcome = Outcome::OutOfLimits;
        record.exitStatus = ExitOutOfLimits;
    }
}

StepReport StepRunner::Run(const Step& step) {
    StepReport r;
    r.record.step = StepName(step.kind);
    nulRequest_ = 0;
    slowestReplyUs_ = 0;
    const uint64_t start = ops::Microseconds(link_);
    const ops::LineSink log = [this, &r](const std::string& line) { Line(r, line); };
    // Asking again is harmless where nothing was written, or a write never went out.
    const auto always = [](const ops::Outcome&) { return true; };
    const auto unsent = [](const ops::Outcome& o) {
        return o.verdict == ops::Verdict::PortNotOpen;
    };
    switch (step.kind) {
    case Step::Kind::Link: {
        const ops::Outcome o = Patiently(
            r, [&] { return ops::Link(link_, target_, log); }, always);
        ops::ReportLinkFailure(o, log);
        Conclude(r, o);
        TakeLinkAnswer(o);
        break;
    }
    case Step::Kind::Card: {
        const ops::Outcome o = step.waitSeconds >= 0
                                   ? WaitForCard(step, r)
                                   : Patiently(
                                         r, [&] { return ops::Card(link_, target_, log); }, always);
        cardId_ = o.cardId;
        Conclude(r, o);
        break;
    }
    case Step::Kind::Read: {
        const ops::Outcome o = Patiently(
            r, [&] { return ops::Read(link_, target_, cardId_, step.first, step.blocks, log); },
            always);
        TellBlockCount(step, o);
        Conclude(r, o);
        if (o.verdict == ops::Verdict::Ok) r.record.blockData = o.blockData;
        AddStatus(r, o);
        break;
    }
    case Step::Kind::Write: {
        const ops::Outcome o = Patiently(
            r,
            [&] {
                return ops::Write(link_, target_, cardId_, step.first, step.blocks, step.data, log);
            },
            unsent);
        Conclude(r, o);
        AddStatus(r, o);
        break;
    }
    case Step::Kind::Test: {
        // The original data goes out at once in every mode, before anything is written.
        const ops::LineSink keep = [this](const std::string& line) { events_.Original(line); };
        const ops::TestOutcome o = Patiently(
            r, [&] { return ops::TestBlocks(link_, target_, step.first, step.blocks, log, keep); },
            [](const ops::TestOutcome& t) { return t.cardState.empty() && !t.cardChanged; });
        TellBlockCount(step, o);
        r.cardState = o.cardState;
        Conclude(r, o);
        r.record.original = o.original;
        r.record.pattern = o.pattern;
        // What was read back instead of the pattern is the failure's own fact.
        if (r.record.outcome == Outcome::Mismatch) r.detail = o.failure;
        AddStatus(r, o);
        if (o.cardChanged) {
            r.record.exitStatus = ExitCardChanged;
            r.record.outcome = Outcome::CardChanged;
        }
        break;
    }
    case Step::Kind::Prompt:
        // The station asks the operator (Station::RunSteps): a prompt never reaches the reader.
        break;
    }
    // What the frames showed since the last step.
    r.record.notes = std::move(notes_);
    notes_.clear();
    r.record.elapsedUs = static_cast<long long>(ops::Microseconds(link_) - start);
    CheckLimits(step, r);
    return r;
}

} // namespace station
