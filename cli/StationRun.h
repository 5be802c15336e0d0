// The tool's side of a station: it adds the sinks for the outputs asked for (the journal, the
// plant's database, --json, --log), and says in the tool's words what the station tells it:
// the steps' lines as they come (one line a run in a loop), the waits, why a step failed, each
// run's result once its record is kept, and the summary. Several readers run side by side,
// each its own station on a thread of its own; what they say is said under one lock, named by
// its reader, and the tally has a row a reader.
#pragma once

#include "CliOptions.h"
#include "FrameWatch.h"
#include "OperatorScreen.h"

#include "RunLog.h"
#include "RunOutput.h"
#include "StationTally.h"
#include "platform/StopSignals.h"

#include "station/Plan.h"
#include "station/Station.h"

#include <csignal>
#include <memory>
#include <mutex>
#include <optional>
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
    // makes it.
    int Run();

private:
    // One reader's station and what the tool keeps of it.
    struct Reader {
        std::string name; // beside other readers, what its lines begin with ("COM3"); else empty
        std::unique_ptr<FrameWatch> frames;
        std::unique_ptr<station::Events> events;
        std::unique_ptr<station::Station> station;
        bool promptShown = false;            // a card prompt stands on stderr now
        std::string sameCard;                // card --wait --new: the last run's card, still there
        StationTally tally;                  // its runs so far, for the status and the screen
        ReaderPanel panel;                   // --screen, beside other readers
        std::optional<station::Tally> ended; // its loop's summary, once it ended
        // The run's original data lines that stderr did not take as they came.
        std::vector<std::string> originalsUnsaid;
        // What a card the last run left changed must tell (what it held, what it holds now),
        // until standard output is lost and stderr says it instead.
        std::vector<std::string> cardFacts;
    };
    class ReaderEvents;

    // What a reader's station tells, said for it (under lock_).
    void Line(Reader& reader, const std::string& line);
    void Original(Reader& reader, const std::string& line);
    void DeviceGone(Reader& reader, const platform::PortAddress& address,
                    const std::string& device);
    void DeviceBack(Reader& reader, const platform::PortAddress& address, long waitedMs);
    void WaitingForCard(Reader& reader);
    void CardWaitOver(Reader& reader);
    void CardPoll();
    void CardWaitEnded(Reader& reader, const station::Step& step, bool stopped, long waitedMs);
    void BlockCountDiffers(Reader& reader, const std::string& step, const std::string& blockNumber,
                           int asked, int sent);
    void OperationFailed(Reader& reader, const std::string& step,
                         const platform::PortAddress& address, const ops::Outcome& outcome,
                         bool cardKnown);
    void RunEnded(Reader& reader, const station::RunResult& run);
    // A run's result, shown as the options ask.
    void ShowRunEnded(Reader& reader, const station::RunResult& run);

    // A sentence of the tool on stderr (above the status, or on the screen), naming the reader
    // it is about when there are several.
    void Say(const Reader& reader, const std::string& sentence);
    // A line about the reader's card that must reach the user whatever else is shown, on
    // stderr; false when it could not be said there (the screen holds the terminal).
    bool SayOfTheCard(const Reader& reader, const std::string& line);
    // Standard output lost (a full disk, its reader gone): the facts of a card left changed,
    // which it would have shown, said on stderr, once.
    void SayCardFactsIfLost(Reader& reader);
    // --verbose: what the run was given, and where from.
    void SayChoices();
    void Wait(Reader& reader, const std::string& what);
    // A station keeps the plan it read at its start: an edit of the file meanwhile is said
    // once (looked at no more than once a second).
    void WatchPlanFile();
    // The status line (a row a reader, and the sum), drawn again with the tallies as they are.
    void ShowTally();
    // --screen: the display drawn again when it changed; and the terminal given back.
    void DrawScreen();
    void LeaveScreen();
    // A single run: what its limits measured, a line each.
    void SayMeasurements(const station::RunResult& run);
    // The loops' summary once they all ended: a line a reader and their sum when several.
    void SayStationEnded();
    bool Several() const { return readers_.size() > 1; }

    const CliOptions& options_;
    std::ostream& err_;
    RunOutput output_;
    std::unique_ptr<RunLog> log_;
    // Every output the readers share, and the one lock what they say goes under.
    records::RunSinks sinks_;
    std::recursive_mutex lock_;
    std::vector<std::unique_ptr<Reader>> readers_;
    bool ready_ = true;
    bool oneLineARun_ = false; // a station loop prints one line a run, not the steps' lines
    const station::Plan* plan_ = nullptr;
    platform::StopFlag stop_; // the plan's file is read again under it
    uint64_t planLookedAtUs_ = 0;
    bool planChangeSaid_ = false;
    bool errIsTerminal_ = false; // stderr is a terminal that takes a line back
    bool promptInPlace_ = false; // a prompt stands there and is taken back (one reader)
    bool statusLine_ = false;    // the tally stands under the run lines
    StationTally total_;         // all readers' runs
    bool screenOn_ = false;      // --screen: the terminal is the operator's display
    ScreenState screen_;
    std::string lastFrame_;
};

} // namespace cli
