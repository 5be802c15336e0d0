// What a station tells the program that runs it, as facts: the program makes the words its user
// reads (stderr, standard output) and decides what shows where.
#pragma once

#include "ExitStatus.h"
#include "Step.h"

#include "ops/ReaderOperations.h"
#include "records/RunRecord.h"

#include <map>
#include <string>
#include <vector>

namespace station {

struct StepReport {
    records::StepRecord record;
    std::string cardState; // test: what the card holds now, when it may have changed
    std::vector<records::Measurement> measurements; // the step's limits, checked
    std::string detail; // test: what went wrong, as its log says ("read back ..., wrote ...")
    bool stoppedWaitingForCard = false; // card --wait: the operator stopped while none was there
};

// One run of the steps, ended.
struct RunResult {
    long run = 1;
    int status = ExitOk; // the run's own; a stop that cut it short makes it ExitInterrupted
    bool cutShort = false;
    const std::vector<StepReport>* steps = nullptr;
    uint64_t startUnixMs = 0;
    uint64_t elapsedUs = 0;
    long deviceWaitMs = 0;
    Entered entered;       // what the operator entered for this card (the once values apart)
    long promptWaitMs = 0; // the time the operator took to answer: the operator's, as a card wait
    // The step a run that did not pass ended by: the first that ended with the run's status (a
    // plan may go on past a failed step), else the last.
    const StepReport& FailedReport() const {
        for (const StepReport& r : *steps)
            if (r.record.exitStatus == status) return r;
        return steps->back();
    }
};

// A plan's set-up or clean-up, ended: its steps' reports and its status (a failed step's, or
// ExitInterrupted for a stop). Neither is a run: no record, no count in the tally.
struct PartResult {
    StepPart part = StepPart::SetUp;
    int status = ExitOk;
    bool afterStop = false; // a clean-up run though the operator stopped the station
    std::vector<StepReport> steps;
    const StepReport* Failed() const {
        for (const StepReport& r : steps)
            if (r.record.exitStatus != ExitOk) return &r;
        return nullptr;
    }
};

// A station loop's runs, summed.
struct Tally {
    long runs = 0, passed = 0, interrupted = 0;
    std::map<std::string, long> failedBy; // "test: mismatch" -> runs
    // A card left changed stops the loop: the run, the card and what it holds.
    long stoppedAfter = 0;
    std::string stoppedCard, stoppedCardState;
    // The operator stopped the station while it waited for a card: no run, and no record.
    bool stoppedWhileWaiting = false;
    // A prompt's answer was waited for when the station ended: the operator stopped it, or
    // the input ended (`inputEnded`); the prompt's name.
    std::string endedAtPrompt;
    bool inputEnded = false;
    uint64_t elapsedUs = 0; // from the first run's start to the last one's end
    long Failed() const { return runs - passed - interrupted; }
    // Another reader's runs beside these, made at the same time: the counts add up, the time
    // is the longest.
    void Add(const Tally& other) {
        runs += other.runs;
        passed += other.passed;
        interrupted += other.interrupted;
        for (const auto& [reason, count] : other.failedBy)
            failedBy[reason] += count;
        stoppedWhileWaiting = stoppedWhileWaiting || other.stoppedWhileWaiting;
        if (endedAtPrompt.empty()) endedAtPrompt = other.endedAtPrompt;
        inputEnded = inputEnded || other.inputEnded;
        if (other.elapsedUs > elapsedUs) elapsedUs = other.elapsedUs;
    }
};

class Events {
public:
    virtual ~Events() = default;
    // A step's status-log line, as it happens.
    virtual void Line(const std::string& line) = 0;
    // A test's original data, as soon as it is read, before anything is written.
    virtual void Original(const std::string& line) = 0;
    // A station waits for a device that is not there, and its coming back.
    virtual void DeviceGone(const platform::PortAddress& address, const std::string& device) = 0;
    virtual void DeviceBack(const platform::PortAddress& address, long waitedMs) = 0;
    // ... or for a port another program holds (`holder`: which, where the system says), to be
    // free; its end is DeviceBack's.
    virtual void PortHeld(const platform::PortAddress& address, const std::string& holder) {
        DeviceGone(address, holder);
    }
    // The reader on a port opened anew told another serial number than the one before it:
    // another reader, swapped while the device was away.
    virtual void ReaderChanged(const platform::PortAddress& /*address*/,
                               const std::string& /*serial*/, const std::string& /*was*/) {}
    // The reader on a port opened anew did not tell its serial number (`outcome` says what
    // came instead): the records name no reader until the port opens again.
    virtual void ReaderUnknown(const platform::PortAddress& /*address*/,
                               const ops::Outcome& /*outcome*/) {}
    // card --wait --new: the card there is the one the last run tested.
    virtual void SameCardStill(const std::string& cardId) = 0;
    // ... and that card was taken away: a new one is waited for.
    virtual void SameCardGone() {}
    // card --wait found no card (or only the last run's) and waits, and then the wait is over
    // (the card came, the time ran out or the operator stopped).
    virtual void WaitingForCard(const Step& /*step*/) {}
    virtual void CardWaitOver() {}
    // Each poll while it waits (five times a second).
    virtual void CardPoll() {}
    // card --wait ended without a card: stopped by the operator, or out of time.
    virtual void CardWaitEnded(const Step& step, bool stopped, long waitedMs) = 0;
    // An operation that failed, and why, as the operations report it; `cardKnown`: whether a
    // card step of the run had read the card's ID before it (read and write send it).
    virtual void OperationFailed(const std::string& step, const platform::PortAddress& address,
                                 const ops::Outcome& outcome, bool cardKnown) = 0;
    // A read (or a test's first read) that the reader answered with other than the block
    // number plus one blocks: the step goes on with the blocks that came.
    virtual void BlockCountDiffers(const std::string& /*step*/, const std::string& /*blockNumber*/,
                                   int /*asked*/, int /*sent*/) {}
    // What a reader status means, for the record.
    virtual std::string StatusMeaning(const std::string& status) = 0;
    // A plan's set-up or clean-up ended.
    virtual void PartEnded(const PartResult& /*part*/) {}
    // A run ended, its record with every sink.
    virtual void RunEnded(const RunResult& run) = 0;
    // A station loop ended.
    virtual void StationEnded(const Tally& tally) = 0;
    // A single run's prompt got no answer: the input ended (a loop's tally says it).
    virtual void InputEnded(const std::string& /*prompt*/) {}
};

} // namespace station
