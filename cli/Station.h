// Running the steps of a check: once, or as a station loop (--repeat) with one line a run and a
// summary at the end. Every run's record goes to the sinks the tool adds for its outputs (the
// journal, the plant's database, --json, --log), in that order, before its result is shown.
#pragma once

#include "CliOptions.h"
#include "FrameWatch.h"
#include "RunLog.h"
#include "RunOutput.h"
#include "StepRunner.h"

#include "records/RunSink.h"

#include <csignal>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace cli {

class Station {
public:
    // `stop`: a flag a signal handler sets; while it is non-zero exchanges end early and no
    // further step or run starts (a test still puts the card's data back).
    Station(const CliOptions& options, std::ostream& out, std::ostream& err,
            const volatile std::sig_atomic_t* stop);
    // False, with a message on err, when the run can't start (a log file that won't open).
    bool Ready() const { return ready_; }
    // Runs the steps (as often as --repeat says), each run stopping at its first failing step;
    // the exit status.
    int Run();

private:
    // One run of every step: the exit status, and the reports of the steps run.
    int RunSteps(std::vector<StepReport>& reports);
    int RunLoop();
    // --verbose: what the run was given, and where from.
    void SayChoices();
    // The record of a run, handed to the sinks; built only when a sink takes records.
    records::RunRecord RecordOf(const std::vector<StepReport>& reports, int status, long run,
                                uint64_t startUnixMs, uint64_t elapsedUs);
    void Said(const char* kind, const std::string& text) { sinks_.Said(kind, text); }

    const CliOptions& options_;
    std::ostream& err_;
    RunOutput output_;
    std::unique_ptr<RunLog> log_;
    std::unique_ptr<FrameWatch> frames_;
    std::unique_ptr<StepRunner> steps_;
    records::RunSinks sinks_;
    bool ready_ = true;
    bool oneLineARun_ = false;     // a station loop prints one line a run, not the steps' lines
    std::string station_, device_; // the records' station and device, found once
};

} // namespace cli
