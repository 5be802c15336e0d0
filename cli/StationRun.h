// The tool's side of a station: it adds the sinks for the outputs asked for (the journal, the
// plant's database, --json, --log), and says in the tool's words what the station tells it:
// the steps' lines as they come (one line a run in a loop), the waits, why a step failed, each
// run's result once its record is kept, and the summary.
#pragma once

#include "CliOptions.h"
#include "FrameWatch.h"
#include "OperatorScreen.h"
#include "RunLog.h"
#include "RunOutput.h"
#include "StationTally.h"

#include "station/Plan.h"
#include "station/Station.h"

#include <csignal>
#include <memory>
#include <ostream>

namespace cli {

class StationRun final : public station::Events {
public:
    // `plan`: the plan the options' steps came from, or null.
    StationRun(const CliOptions& options, std::ostream& out, std::ostream& err,
               const volatile std::sig_atomic_t* stop, const station::Plan* plan = nullptr);
    ~StationRun() override;
    StationRun(const StationRun&) = delete;
    StationRun& operator=(const StationRun&) = delete;
    // False, with a message on err, when the run can't start (a log file that won't open).
    bool Ready() const { return ready_; }
    // The exit status: the station's, or what a lost record or lost output makes it.
    int Run();

    void Line(const std::string& line) override;
    void Original(const std::string& line) override;
    void DeviceGone(const platform::PortAddress& address, const std::string& device) override;
    void DeviceBack(const platform::PortAddress& address, long waitedMs) override;
    void SameCardStill(const std::string& cardId) override;
    void WaitingForCard(const station::Step& step) override;
    void CardWaitOver() override;
    void CardPoll() override;
    void CardWaitEnded(const station::Step& step, bool stopped, long waitedMs) override;
    void OperationFailed(const std::string& step, const platform::PortAddress& address,
                         const ops::Outcome& outcome, bool cardKnown) override;
    std::string StatusMeaning(const std::string& status) override;
    void RunEnded(const station::RunResult& run) override;
    void StationEnded(const station::Tally& tally) override;

private:
    // --verbose: what the run was given, and where from.
    void SayChoices();
    void Wait(const std::string& what);
    // A station keeps the plan it read at its start: an edit of the file meanwhile is said
    // once (looked at no more than once a second).
    void WatchPlanFile();
    // The status line, drawn again with the tally as it is now.
    void ShowTally();
    // --screen: the display drawn again when it changed; and the terminal given back.
    void DrawScreen();
    void LeaveScreen();
    // A single run: what its limits measured, a line each.
    void SayMeasurements(const station::RunResult& run);

    const CliOptions& options_;
    std::ostream& err_;
    RunOutput output_;
    std::unique_ptr<RunLog> log_;
    std::unique_ptr<FrameWatch> frames_;
    std::unique_ptr<station::Station> station_;
    bool ready_ = true;
    bool oneLineARun_ = false; // a station loop prints one line a run, not the steps' lines
    const station::Plan* plan_ = nullptr;
    uint64_t planLookedAtUs_ = 0;
    bool planChangeSaid_ = false;
    bool promptInPlace_ = false; // stderr is a terminal that takes a line back
    bool promptShown_ = false;   // a card prompt stands on it now
    std::string sameCard_;       // card --wait --new: the last run's card, still there
    bool statusLine_ = false;    // the tally stands under the run lines
    StationTally tally_;
    bool screenOn_ = false; // --screen: the terminal is the operator's display
    ScreenState screen_;
    std::string lastFrame_;
};

} // namespace cli
