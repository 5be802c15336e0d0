// The tool's side of a station: it makes a station a reader, adds the sinks for the outputs
// asked for (the journal, the plant's database, --json, --log), picks the display that shows
// what the stations tell (StationPresenters.h), and decides the exit status once they ended.
// Several readers run side by side, each its own station on a thread of its own; what they
// say is said under one lock, named by its reader, and the tally has a row a reader.
#pragma once

#include "CliOptions.h"
#include "FrameWatch.h"
#include "OperatorAnswers.h"
#include "PlanWatch.h"
#include "ReaderEvents.h"
#include "RunLog.h"
#include "RunOutput.h"
#include "StationPresenter.h"

#include "platform/LockedFile.h"
#include "platform/StopSignals.h"
#include "station/Plan.h"
#include "station/Station.h"

#include <memory>
#include <mutex>
#include <ostream>
#include <vector>

namespace cli {

class StationRun {
public:
    // `plan`: the plan the options' steps came from, or null.
    StationRun(const CliOptions& options, std::ostream& out, std::ostream& err,
               const platform::StopSignalCell* stop, const station::Plan* plan = nullptr);
    ~StationRun();
    StationRun(const StationRun&) = delete;
    StationRun& operator=(const StationRun&) = delete;
    // False, with a message on err, when the run can't start (a log file that won't open).
    bool Ready() const { return ready_; }
    // The exit status: the most severe of the readers', or what a lost record or lost output
    // makes it (StationExit.h).
    int Run();

private:
    // One reader's station and what the tool shows of it.
    struct Reader {
        ShownReader shown;
        std::unique_ptr<FrameWatch> frames;
        std::unique_ptr<ReaderEvents> events;
        std::unique_ptr<station::Station> station;
    };

    // --verbose: what the run was given, and where from.
    void SayChoices();
    // The loops' summary once they all ended, to the log and the display.
    void SayStationEnded();

    // Guards what the readers' threads share: standard output and stderr (output_, the
    // frames' trace), the presenter (its tallies, the screen, each reader's ShownReader), the
    // plan's watch, the shared sinks_ and the log. Taken once: by a reader's events, by the
    // shared sinks' way in (station::SharedSink), by a frame watch, and by the journal's
    // sentences; never while it is held. Once the stations ended only this thread is left.
    std::mutex lock_;
    const CliOptions& options_;
    std::ostream& err_;
    RunOutput output_;
    std::unique_ptr<RunLog> log_;
    std::unique_ptr<StationPresenter> presenter_;
    bool timesShown_ = false; // the run lines shown carry their time of day (not --quiet's)
    PlanWatch plan_;
    // Where the plan's prompts get their answers; null for a plan that asks nothing.
    std::unique_ptr<OperatorAnswers> answers_;
    // Every output the readers share.
    records::RunSinks sinks_;
    std::vector<std::unique_ptr<Reader>> readers_;
    // The journal's stations' lock, shared for as long as the station runs: no purge rewrites
    // the journal under it.
    std::unique_ptr<platform::LockedFile> journalInUse_;
    bool ready_ = true;
    const station::Plan* planRead_ = nullptr;
};

} // namespace cli
