// A check's steps on one reader: once, or as a station loop (--repeat) that runs them again and
// again, waits for cards and for a device that went away, and sums the runs up. Each run's
// record goes to the sinks the program added, in their order, before the run is said to have
// ended; what is shown, and in which words, is the program's (Events). Every step works on the
// station's reader link, passed down to each operation: its own, or one it is given.
#pragma once

#include "Events.h"
#include "Settings.h"
#include "StepRunner.h"

#include "platform/StopSignals.h"

#include "records/RunSink.h"

#include <csignal>
#include <memory>
#include <string>
#include <vector>

namespace station {

class Station {
public:
    // `stop`: a flag a signal handler sets; while it is non-zero exchanges end early and no
    // further step or run starts (a test still puts the card's data back). The station works
    // on a link of its own, on the platform's ports and clock.
    Station(Settings settings, Events& events, const platform::StopSignalCell* stop);
    // The same on `link` (one with a test's seams, or the program's), which outlives it.
    Station(Settings settings, Events& events, const platform::StopSignalCell* stop,
            ReaderLink::Link& link);
    void AddSink(std::unique_ptr<records::RunSink> sink) { sinks_.Add(std::move(sink)); }
    // What the program says besides, for the sinks that keep it (the log).
    void Said(const char* kind, const std::string& text) { sinks_.Said(kind, text); }
    // The answers of the plan's once prompts, given before the station runs: in every record.
    void Enter(Entered once) { settings_.entered = std::move(once); }
    // Runs the steps (as often as repeat says), each run stopping at its first failing step;
    // the exit status, the sinks' trouble apart.
    int Run();
    // The sinks' last word, once the station has ended.
    void Finish() { sinks_.Finish(); }
    records::SinkTrouble SinkTrouble() const { return sinks_.Trouble(); }
    const ops::Target& Target() const { return steps_.Target(); }
    // Puts the reader's port back and closes it; the next run would open it anew.
    void ClosePort() { ReaderLink::ClosePort(link_); }

private:
    // `own` when the station makes its link, `given` when it is handed one.
    Station(Settings settings, Events& events, const platform::StopSignalCell* stop,
            std::unique_ptr<ReaderLink::Link> own, ReaderLink::Link* given);
    // `steps` in order, each tried as its plan says, until one fails that does not let the run
    // go on (or a stop); the first failure's status. `record`: each step's record to the sinks.
    int RunSteps(const std::vector<Step>& steps, std::vector<StepReport>& reports, bool record);
    // The plan's set-up or clean-up, said to the program as it ends; its status. A clean-up
    // after a stop still runs, bounded.
    int RunPart(StepPart part);
    // The runs, once or as a loop.
    int RunRuns();
    // One run of the steps, timed, for a single run and a loop alike: a run a stop came
    // during ends as stopped (ExitInterrupted, cut short) unless it left a card changed.
    RunResult OneRun(long run, std::vector<StepReport>& reports);
    // The run's record to the sinks, then its end to the program.
    void RunDone(const RunResult& result, const std::vector<StepReport>& reports);
    int RunLoop();
    // The record of a run, handed to the sinks.
    records::RunRecord RecordOf(const std::vector<StepReport>& reports, int status, long run,
                                uint64_t startUnixMs, uint64_t elapsedUs);

    // A prompt step of the run: its answer among the run's entered values; false when no
    // answer came (a stop, or the input ended: inputEnded_).
    bool AskForRun(const Prompt& prompt);
    // The once prompts asked again, at the operator's asking during a card wait.
    bool AskOnceAgain();

    std::unique_ptr<ReaderLink::Link> ownLink_; // null when the station was given its link
    ReaderLink::Link& link_;
    Settings settings_;
    Events& events_;
    records::RunSinks sinks_;
    StepRunner steps_;
    std::string station_, device_; // the records' station and device, found once
    Entered runEntered_;           // this run's answers, the once values apart
    uint64_t runPromptUs_ = 0;     // this run's time waiting for them
    std::string promptUnanswered_; // the prompt a run ended at for want of an answer
    bool inputEnded_ = false;      // the answers' input ended: no run more
};

} // namespace station
