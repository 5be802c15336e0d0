// One step of a check on the open port, through the reader operations: the step's lines as they
// come, its outcome and what it learnt as a step record. A station's steps are patient: a device
// that is not there is waited for, and a card --wait polls until a card comes.
#pragma once

#include "Events.h"
#include "ExitStatus.h"
#include "Settings.h"

#include "platform/StopSignals.h"

#include "ops/ReaderOperations.h"

#include <csignal>
#include <functional>
#include <string>
#include <vector>

namespace station {

class StepRunner {
public:
    // `say`: what the station says as it goes ("line", "wait"), for the sinks that keep it.
    using Say = std::function<void(const char* kind, const std::string& text)>;
    // Every step works on `link`, the reader's: its port, its replies, its clock.
    StepRunner(ReaderLink::Link& link, const Settings& settings, Events& events,
               const platform::StopSignalCell* stop, Say say);
    // The frames' observer it gives the link refers to this runner: it stays where it was made.
    StepRunner(const StepRunner&) = delete;
    StepRunner& operator=(const StepRunner&) = delete;

    // Before each run: --timeout starts again, no card is known, no device was waited for.
    void StartRun();
    StepReport Run(const Step& step);
    // A step as its plan says to try it (StepTries.cpp): again, up to its retries, while it
    // fails for the reader's reasons and no stop came; every try's lines and outcome in the one
    // report, which is the last try's.
    StepReport RunTried(const Step& step);
    // The clean-up after a stop: its exchanges go on though the stop stands, none past
    // `boundMs` from now, and no device that went away is waited for. Until PastStopOver.
    void RunPastStop(uint32_t boundMs);
    void PastStopOver();
    // A run ended: the card it tested is the one a next card --wait --new waits to see go.
    void RunEnded(const std::string& cardTested);
    // The operator answered a prompt during the run: --timeout, the reader's time, starts
    // again, as after a card's wait.
    void OperatorWaited() { StartRunClock(); }
    // Called during a card wait when the operator asks to give the once values again; false
    // when no answer came for want of input (it ended): the wait ends as a stop ends it.
    void OnChangeAsked(std::function<bool()> change) { changeAsked_ = std::move(change); }

    bool StopRequested() const { return stop_ && *stop_ != 0; }
    // A stop that ends the work under way: any but during a clean-up past the stop.
    bool StopHeeded() const { return StopRequested() && !pastStop_; }
    long DeviceWaitMs() const { return deviceWaitMs_; }
    // Which reader is on the port, once each time it opens (StepIdentity.cpp): after a step
    // that found the port opened anew and no link step told it, the reader is asked its serial
    // number and version; a reader that does not tell them leaves a note in `r`.
    void KnowReader(StepReport& r);
    // The reader on the port as it last told itself (by a link step or by KnowReader), for the
    // records; empty while the reader of the port open now has not told it.
    const std::string& ReaderSerial() const { return readerSerial_; }
    const std::string& ReaderVersion() const { return readerVersion_; }
    const ops::Target& Target() const { return target_; }

private:
    // card --wait: asks until a card is there (with --new, one other than the last run's), the
    // time runs out, or a stop is asked for; a device that goes away meanwhile is waited for.
    ops::Outcome WaitForCard(const Step& step, StepReport& r);
    // A station does not fail a run for a device that is not there: the operation is tried
    // again once the device is back. `op` runs the operation; `retryable` says whether an
    // outcome may be tried again (nothing was written).
    template <class Operation, class Retryable>
    auto Patiently(StepReport& r, Operation op, Retryable retryable) -> decltype(op());
    // Waits until the port opens again; false when a stop ended the wait. Said once on stderr.
    bool WaitForDevice(StepReport& r, const ops::Outcome& missing);
    // --timeout bounds the reader's work, not the operator's: a wait for a card or for the
    // device starts the run's time again.
    void StartRunClock();
    // Takes an operation's outcome into the report: exit status, outcome, what it learnt.
    void Conclude(StepReport& r, const ops::Outcome& outcome);
    void AddStatus(StepReport& r, const ops::Outcome& outcome);
    // A read answered with another count of blocks than its block number plus one, told.
    void TellBlockCount(const Step& step, const ops::Outcome& outcome);
    // Checks the step's limits once it has answered: a failed one fails the step as out of
    // limits; a status limit that takes the reader's other status lets the step pass.
    void CheckLimits(const Step& step, StepReport& r) const;
    void Line(StepReport& r, const std::string& line);
    // What a link step, or the questions of KnowReader, learnt of the reader on the port open
    // now: a reader that told another serial number than the last one is another reader.
    void TakeIdentity(const ops::Outcome& outcome);
    // A link step's answer serves as the identity of the port it ran on.
    void TakeLinkAnswer(const ops::Outcome& outcome);

    ReaderLink::Link& link_;
    const Settings& settings_;
    Events& events_;
    ops::Target target_;
    Say say_;
    const platform::StopSignalCell* stop_;
    bool patient_ = false;  // a station loop waits for a device that is not there
    bool pastStop_ = false; // RunPastStop
    std::string cardId_;
    // card --wait --new: the card the last run tested, and whether the reader has answered "no
    // card" since (a card taken away and put back is then new).
    std::string lastRunCard_;
    bool noCardSinceLastRun_ = false;
    long deviceWaitMs_ = 0; // this run's time waiting for the device
    // The letter of the request last sent, and of the one whose reply carried a 0x00 byte in
    // this step (0: none did).
    char sentCommand_ = 0, nulRequest_ = 0;
    // This step's slowest exchange, from its request written to its reply's end.
    uint64_t requestSentUs_ = 0, slowestReplyUs_ = 0;
    std::vector<std::string> notes_; // what the frames showed, for the next step's record
    std::string readerSerial_, readerVersion_;
    // The link's open (ReaderLink::OpenCount) whose reader was asked who it is (0: none yet),
    // and the last serial number a reader told, to see another one come.
    unsigned long identityOpen_ = 0;
    std::string lastSerial_;
    std::function<bool()> changeAsked_;
};

} // namespace station
