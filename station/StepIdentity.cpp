// Which reader a station's records name: asked once each time the reader's port opens, with the
// link step's two questions, unless a link step on that open already told it. A reader swapped
// while its device was away is told apart by its serial number; one that does not say which it
// is never fails a run: its records name no reader.
#include "StepRunner.h"

namespace station {
namespace {

bool PortOpen(const ReaderLink::Link& link) {
    return ReaderLink::CurrentPortState(link) == ReaderLink::PortState::Open;
}

} // namespace

void StepRunner::TakeIdentity(const ops::Outcome& o) {
    if (o.verdict != ops::Verdict::Ok) {
        readerSerial_.clear();
        readerVersion_.clear();
        return;
    }
    if (!lastSerial_.empty() && o.serialNumber != lastSerial_)
        events_.ReaderChanged(target_.address, o.serialNumber, lastSerial_);
    lastSerial_ = readerSerial_ = o.serialNumber;
    readerVersion_ = o.hasVersion ? o.version : std::string();
}

void StepRunner::TakeLinkAnswer(const ops::Outcome& o) {
    if (!PortOpen(link_)) return;
    const unsigned long open = ReaderLink::OpenCount(link_);
    // A link step that failed on a port whose reader already told who it is names the same
    // reader: the port has not closed since.
    if (o.verdict != ops::Verdict::Ok && open == identityOpen_) return;
    identityOpen_ = open;
    TakeIdentity(o);
}

void StepRunner::KnowReader(StepReport& r) {
    // A stop asks no further questions, and a port that is not open has no reader to ask: the
    // next step that opens it is followed by the questions.
    if (StopRequested() || !PortOpen(link_) || ReaderLink::OpenCount(link_) == identityOpen_)
        return;
    // A reader that just let a request go unanswered would let the questions go so too, each
    // a silence limit more on a run that has failed already: asked after a step it answers.
    const records::Outcome step = r.record.outcome;
    if (step == records::Outcome::NoReply || step == records::Outcome::TimedOut ||
        step == records::Outcome::IncompleteReply || step == records::Outcome::EndlessReply)
        return;
    const ops::Outcome o = ops::Identify(link_, target_);
    // Gone meanwhile (the next step waits for it), or stopped: asked again after the next step.
    if (o.verdict == ops::Verdict::PortNotOpen || o.verdict == ops::Verdict::Cancelled ||
        !PortOpen(link_))
        return;
    identityOpen_ = ReaderLink::OpenCount(link_);
    TakeIdentity(o);
    if (o.verdict == ops::Verdict::Ok) return;
    r.record.notes.push_back("the reader did not tell its serial number: the records name no "
                             "reader until its port opens again");
    events_.ReaderUnknown(target_.address, o);
}

} // namespace station
