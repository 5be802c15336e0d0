// A step tried again as its plan says: a reader that did not answer, answered broken or refused
// the work may do it on the next try, where a limit that failed measured the card (tried again
// only when the plan asks). What was written to a card is never written over again by a test.
#include "StepRunner.h"

namespace station {
namespace {

using records::Outcome;

// The reader's own failures: no reply, a broken one, a status other than "00".
bool ReadersFault(Outcome outcome) {
    switch (outcome) {
    case Outcome::NoReply:
    case Outcome::IncompleteReply:
    case Outcome::BadChecksum:
    case Outcome::WrongLength:
    case Outcome::OtherCommand:
    case Outcome::EndlessReply:
    case Outcome::NulInReply:
    case Outcome::ReaderStatus:
        return true;
    default:
        return false;
    }
}

bool WorthAnotherTry(const Step& step, const StepReport& r) {
    // A test that may have left the card changed tells what it holds: no try goes over it.
    if (!r.cardState.empty()) return false;
    if (r.record.outcome == Outcome::OutOfLimits) return step.retryLimits;
    return ReadersFault(r.record.outcome);
}

// The try before, ahead of the last one's: its lines, notes and times belong to the step.
void TakeEarlierTry(StepReport& last, StepReport& earlier) {
    records::StepRecord& into = earlier.record;
    records::StepRecord& from = last.record;
    into.lines.insert(into.lines.end(), from.lines.begin(), from.lines.end());
    into.notes.insert(into.notes.end(), from.notes.begin(), from.notes.end());
    from.lines = std::move(into.lines);
    from.notes = std::move(into.notes);
    from.elapsedUs += into.elapsedUs;
    from.deviceWaitMs += into.deviceWaitMs;
    from.tries = std::move(into.tries);
    from.tries.push_back(from.outcome);
}

} // namespace

StepReport StepRunner::RunTried(const Step& step) {
    StepReport report = Run(step);
    report.record.tries = {report.record.outcome};
    const int tries = step.retries + 1;
    for (int done = 1; done < tries && WorthAnotherTry(step, report) && !StopRequested(); ++done) {
        Line(report, "Try " + std::to_string(done + 1) + " of " + std::to_string(tries) + ": " +
                         StepName(step.kind) + " again after " +
                         records::OutcomeWord(report.record.outcome));
        StepReport next = Run(step);
        TakeEarlierTry(next, report);
        report = std::move(next);
    }
    if (report.record.tries.size() < 2) report.record.tries.clear();
    return report;
}

void StepRunner::RunPastStop(uint32_t boundMs) {
    target_.control.cancel = nullptr;
    target_.control.deadline = ReaderLink::DeadlineIn(link_, boundMs);
    patient_ = false;
    pastStop_ = true;
}

void StepRunner::PastStopOver() {
    target_.control.cancel = stop_;
    target_.control.deadline.reset();
    patient_ = settings_.repeat != 1;
    pastStop_ = false;
}

} // namespace station
