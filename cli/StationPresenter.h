// How a station is shown: what its readers tell, in the tool's words, on one display. The
// display is chosen once, when the run starts (StationPresenters.h): the steps' lines, the
// tally under the run lines, the operator's screen, --quiet's verdicts, or --json's records.
// What every display says alike (a failed operation, the original data of a card, a wait) is
// said here; each display says the rest its own way. Every call comes under the lock the
// readers share (StationRun.h); a presenter takes no lock itself.
#pragma once

#include "CliOptions.h"
#include "OperatorScreen.h"
#include "RunLine.h"
#include "RunOutput.h"
#include "StationTally.h"

#include "station/Events.h"
#include "station/Step.h"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace cli {

// What the tool shows of one reader, kept between its station's events.
struct ShownReader {
    std::string name; // beside other readers, what its lines begin with ("COM3"); else empty
    bool promptShown = false;    // a card prompt stands on stderr now
    std::string sameCard;        // card --wait --new: the last run's card, still there
    bool sameCardGone = false;   // ... and then taken away, while the wait goes on
    bool waitingForCard = false; // a card wait stands
    bool deviceGone = false;     // its device went away and is waited for
    // The last verdict's moment: when it came (on the program's clock), its time of day, and
    // whether the device went away since, which leaves the verdict a thing past.
    uint64_t verdictAtMs = 0;
    std::string verdictTime;
    bool verdictStale = false;
    StationTally tally;                  // its runs so far, for the status and the screen
    ReaderPanel panel;                   // --screen, beside other readers
    std::optional<station::Tally> ended; // its loop's summary, once it ended
    // The run's original data lines that stderr did not take as they came.
    std::vector<std::string> originalsUnsaid;
    // What a card the last run left changed must tell (what it held, what it holds now),
    // until standard output is lost and stderr says it instead.
    std::vector<std::string> cardFacts;
};

// How a run ended, in a word or three: "PASS", "INTERRUPTED", "FAIL card: no-card"; a run out
// of limits names the first that failed: "FAIL version: \"1.49\", want \"1.50\"".
std::string RunVerdict(const station::RunResult& run);
// What the limit a run out of limits failed first tells the operator to do with the card
// (the plan's `operator`); empty: nothing, or the run did not fail a limit.
std::string OperatorTold(const station::RunResult& run);
// What was entered, in a few words: "lot L2412-7, label L-0042".
std::string EnteredWords(const station::Entered& entered);
// What a run's line says of it (RunLine.h).
RunLineFacts RunFacts(const std::string& reader, const station::RunResult& run);
// The loops' summary once they all ended: a line a reader and their sum when several; none
// when no loop ended (a single run).
std::optional<std::string> StationSummary(const std::vector<ShownReader*>& readers);

// --screen: how long a verdict stays the large word while its card is still on the reader,
// before the card's taking away is asked for in its place.
constexpr uint64_t VerdictHoldMs = 3000;
// What a reader's panel shows large in place of its verdict at `nowMs` (ReaderPanel's state),
// and the verdict as a thing past beside it; both empty while the verdict is current.
struct ReaderStateNow {
    std::string state, last;
};
ReaderStateNow StateOf(const ShownReader& reader, uint64_t nowMs);

class StationPresenter {
public:
    // What holds for every display of a run.
    struct Facts {
        bool oneLineARun = false;   // a station loop, or readers side by side
        bool errIsTerminal = false; // stderr is a terminal that takes a line back
        // A prompt stands there and is taken back (one reader on a terminal).
        bool promptInPlace = false;
        // A loop's lines leave stderr to the original data of a card (it is a file, a pipe,
        // or --verbose asks for it).
        bool originalsOnStderr = false;
        // --bell: the terminal a failed run rings, stderr's where it is one, else standard
        // output's; none when neither is (a bell in a file or a pipe is a stray byte).
        enum class Bell { None, OnStderr, OnStdout } bell = Bell::None;
    };
    StationPresenter(const CliOptions& options, RunOutput& output, std::ostream& err,
                     const Facts& facts);
    virtual ~StationPresenter() = default;
    StationPresenter(const StationPresenter&) = delete;
    StationPresenter& operator=(const StationPresenter&) = delete;

    // Each reader, in the order of the ports, before the stations start.
    void AddReader(ShownReader& reader) { readers_.push_back(&reader); }
    // The readers are known: a display that stands is drawn.
    virtual void Start() {}

    // A sentence of the tool's about the whole station (a plan's file changed meanwhile).
    void Notice(const std::string& sentence) { output_.Say("kamplo-ic: " + sentence); }
    // A step's line of the status log, as it comes.
    virtual void Line(ShownReader& /*reader*/, const std::string& /*line*/) {}
    // A card's original data, before anything is written to it.
    void Original(ShownReader& reader, const std::string& line);
    // The device went away, and is waited for; it is back. `said`: the sentence.
    virtual void DeviceGone(ShownReader& reader, const std::string& said);
    virtual void DeviceBack(ShownReader& reader, const std::string& said);
    // A port another program holds is waited for as a device gone is, said as what it is.
    void PortHeld(ShownReader& reader, const std::string& said);
    // A card is waited for (`prompt`), polled for meanwhile, and came (or the wait ended).
    virtual void WaitingForCard(ShownReader& reader, const std::string& prompt) = 0;
    virtual void CardPoll() {}
    virtual void CardWaitOver(ShownReader& reader);
    void CardWaitEnded(ShownReader& reader, const station::Step& step, bool stopped, long waitedMs);
    void OperationFailed(ShownReader& reader, const std::string& step,
                         const platform::PortAddress& address, const ops::Outcome& outcome,
                         bool cardKnown);
    // `said`: the sentence, which the log keeps too.
    void BlockCountDiffers(ShownReader& reader, const std::string& said);
    // The reader on a port opened anew is another one; it did not say which it is (told with
    // --verbose: its runs go on, their records name no reader). `said`: the sentence.
    void ReaderChanged(ShownReader& reader, const std::string& said);
    void ReaderUnknown(ShownReader& reader, const std::string& said);
    // A run's result once its record is kept, with its line (RunLine).
    void RunEnded(ShownReader& reader, const station::RunResult& run, const RunLineFacts& facts,
                  const std::string& line);
    // Standard output lost (a full disk, its reader gone): the facts of a card left changed,
    // which it would have shown, said on stderr, once.
    void SayCardFactsIfLost(ShownReader& reader);
    // The loops' summary (StationSummary), once every station ended.
    virtual void StationEnded(const std::string& summary);
    // The terminal given back, as it was (the screen's end).
    virtual void Leave() {}
    // A plan's prompt asks the operator now: its question and the rule of its answer; an
    // answer that did not meet it (`why` says what it must be); the answer taken.
    virtual void Asking(const station::Prompt& prompt);
    virtual void AnswerRefused(const std::string& why);
    virtual void Answered() {}
    // The once prompts' answers, said once when the station starts and again when changed.
    virtual void OnceEntered(const station::Entered& once);
    // What a card wait's prompt adds: how to give the once values again ("" for none).
    void SetCardWaitHint(std::string hint) { cardWaitHint_ = std::move(hint); }
    const std::string& CardWaitHint() const { return cardWaitHint_; }

protected:
    // A single run's result: its steps' lines went out as they came. A display that stands
    // (the tally, the screen) is only a loop's.
    virtual void ShowSingleRun(const station::RunResult& /*run*/) {}
    // A loop's run: its line.
    virtual void ShowLoopRun(ShownReader& reader, const station::RunResult& run,
                             const RunLineFacts& facts, const std::string& line) = 0;
    // A line about the reader's card that must reach the user whatever else is shown, on
    // stderr; false when it could not be said there (the screen holds the terminal).
    virtual bool SayOfTheCard(const ShownReader& reader, const std::string& line);
    // A sentence of the tool on stderr (above the status, or on the screen), naming the reader
    // it is about when there are several.
    void Say(const ShownReader& reader, const std::string& sentence);
    // The prompt of a display with no status of its own: standing in place on a terminal,
    // taken back once the card is there; elsewhere a line.
    void Prompt(ShownReader& reader, const std::string& prompt);
    // A loop's run counted in its reader's tally and the sum.
    void Count(ShownReader& reader, const station::RunResult& run, const RunLineFacts& facts);
    // --bell: a failed run rings, once.
    void RingIfFailed(const RunLineFacts& facts);
    bool Several() const { return readers_.size() > 1; }

    const CliOptions& options_;
    RunOutput& output_;
    std::ostream& err_;
    const Facts facts_;
    std::vector<ShownReader*> readers_;
    StationTally total_; // all readers' runs
    std::string cardWaitHint_;
};

} // namespace cli
