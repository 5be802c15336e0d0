// Running the steps of a check on one open port through the reader operations, with the
// window's log lines, as text or as one JSON object a step.
#pragma once

#include "CliOptions.h"
#include "FrameWatch.h"
#include "RunLog.h"
#include "ops/ReaderOperations.h"
#include "ops/TestSequence.h"

#include <nlohmann/json.hpp>

#include "records/PlantDatabase.h"
#include <csignal>

#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace cli {

struct StepReport {
    std::string step;
    std::string outcome; // "ok", "no-card", "no-reply", "port-not-open", "status", "mismatch", ...
    int exitStatus = ExitOk;
    std::vector<std::pair<std::string, std::string>> fields;
    std::vector<std::string> lines;
    std::vector<std::string> notes; // what the frames showed besides the outcome
    long elapsedMs = 0;
    long long elapsedUs = 0;
    long deviceWaitMs = 0; // the time the step waited for a device that was not there
    std::string cardState; // test: what the card holds now, when it may have changed
};

class StepRunner {
public:
    // `stop`: a flag a signal handler sets; while it is non-zero exchanges end early and no
    // further step or run starts (a test still puts the card's data back).
    StepRunner(const CliOptions& options, std::ostream& out, std::ostream& err,
               const volatile std::sig_atomic_t* stop);
    // False, with a message on err, when the run can't start (a log file that won't open).
    bool Ready() const { return ready_; }
    // Runs the steps (as often as --repeat says), each run stopping at its first failing step;
    // the exit status.
    int Run();

private:
    // One run of every step: the exit status, and the reports of the steps run.
    int RunSteps(std::vector<StepReport>& reports, bool emit);
    int RunStation();
    StepReport RunStep(const Step& step);
    // card --wait: asks until a card is there (with --new, one other than the last run's), the
    // time runs out, or a stop is asked for; a device that goes away meanwhile is waited for.
    ops::Outcome WaitForCard(const Step& step, StepReport& r);
    // A station does not fail a run for a device that is not there: the operation is tried
    // again once the device is back. `op` runs the operation; `retryable` says whether an
    // outcome may be tried again (nothing was written).
    template <class Operation, class Retryable>
    auto Patiently(StepReport& r, Operation op, Retryable retryable) -> decltype(op());
    // Waits, with back-off, until the port opens again; false when a stop ended the wait. Said
    // once on stderr; the time goes into the step's fields.
    bool WaitForDevice(StepReport& r, const ops::Outcome& missing);
    // --timeout bounds the reader's work, not the operator's: a wait for a card or for the
    // device starts the run's time again.
    void StartRunClock();
    // Takes an operation's outcome into the report: exit status, outcome name, fields.
    void Conclude(StepReport& r, const ops::Outcome& outcome);
    // The reader's status of a step it answered with another status, and what it means.
    static void AddStatus(StepReport& r, const ops::Outcome& outcome);
    bool StopRequested() const { return target_.control.CancelRequested(); }
    // Pauses for up to `milliseconds`, ending early at a stop; false when a stop came.
    bool PauseUnlessStopped(uint32_t milliseconds) const;
    // A line of the step: printed at once in text mode, kept for the step's object in JSON.
    void Line(StepReport& r, const std::string& line);
    void Emit(const StepReport& r);
    // A line whose verdict word (PASS, FAIL, INTERRUPTED) shows in colour when colour is on.
    std::string Painted(const std::string& line) const;
    // --verbose: what the run was given, and where from.
    void SayChoices();
    // Writes a line (or a JSON record) to standard output, or to the log; the first one that
    // can't be written is said once on stderr, and the run ends with ExitOutputLost.
    void Print(const std::string& line);
    void Log(const std::string& kind, const std::string& text);
    void OutputFailed(const std::string& where, const std::string& why);
    static nlohmann::ordered_json ToJson(const StepReport& r);
    // The record of a run: the object --json prints for a station run and the journal keeps.
    nlohmann::ordered_json RecordOf(const std::vector<StepReport>& reports, int status, long run,
                                    uint64_t startUnixMs, long long elapsedUs);
    // --record: the run's record into the journal, flushed, before its result is shown. A
    // record that could not be kept is said (the first in full), and the tool ends with
    // ExitRecordLost.
    void Keep(const nlohmann::ordered_json& record);
    // --record-to: what waits in the journal goes to the plant's database, in one bounded
    // attempt; a database that can't be reached is said once and tried again later (1 s,
    // doubling to 30 s), the records waiting in the journal meanwhile.
    void Forward();

    const CliOptions& options_;
    std::ostream& out_;
    std::ostream& err_;
    ops::Target target_;
    std::string cardId_;
    // card --wait --new: the card the last run tested, and whether the reader has answered "no
    // card" since (a card taken away and put back is then new).
    std::string lastRunCard_;
    bool noCardSinceLastRun_ = false;
    long deviceWaitMs_ = 0; // this run's time waiting for the device
    std::unique_ptr<RunLog> log_;
    std::unique_ptr<FrameWatch> frames_;
    bool ready_ = true;
    bool oneLineARun_ = false; // a station loop prints one line a run, not the steps' lines
    bool colour_ = false;      // PASS and FAIL in colour
    bool patient_ = false;     // a station loop waits for a device that is not there
    bool outputLost_ = false;
    // What the link steps of this program learnt of the reader, for the records.
    std::string readerSerial_, readerVersion_;
    std::string station_, device_; // the records' station and device, found once
    std::string journal_;          // --record: the journal's path
    long recordsLost_ = 0;         // records that could not be kept
    std::unique_ptr<records::PlantDatabase> plant_;
    uint64_t nextPlantAttemptMs_ = 0;
    uint32_t plantRetryMs_ = 0;
    bool plantDownSaid_ = false;
};

} // namespace cli
