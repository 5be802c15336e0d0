#include "StationRun.h"
#include "ReaderEvents.h"

#include "CommandLine.h"
#include "EscapingStream.h"
#include "OutputFiles.h"
#include "OutputSinks.h"
#include "PlanWords.h"
#include "RunLine.h"
#include "StationTally.h"
#include "Wording.h"

#include "ops/Waits.h"
#include "platform/Console.h"
#include "platform/Digest.h"
#include "platform/SerialDevices.h"
#include "records/JournalSink.h"
#include "records/LocalTime.h"
#include "records/PlantForwarder.h"
#include "station/SideBySide.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>

namespace cli {
namespace {

// How a run ended, in a word or three: "PASS", "INTERRUPTED", "FAIL card: no-card"; a run out
// of limits names the first that failed: "FAIL version: \"1.49\", want \"1.50\"".
std::string RunVerdict(const station::RunResult& run) {
    if (run.status == ExitOk) return records::VerdictWord(records::Outcome::Ok);
    if (run.cutShort) return records::VerdictWord(records::Outcome::Interrupted);
    const records::StepRecord& last = run.steps->back().record;
    if (last.outcome == records::Outcome::OutOfLimits)
        for (const records::Measurement& m : run.steps->back().measurements)
            if (!m.pass)
                return std::string(records::VerdictWord(last.outcome)) + " " + MeasurementText(m);
    std::string verdict = std::string(records::VerdictWord(last.outcome)) + " " + last.step + ": " +
                          records::OutcomeWord(last.outcome);
    if (!run.steps->back().detail.empty()) verdict += ", " + run.steps->back().detail;
    if (!last.readerStatus.empty()) verdict += ", status " + last.readerStatus;
    return verdict;
}

// "10:41:07": a run's start as the operator's clock shows it.
std::string TimeOfDay(uint64_t unixMs) {
    const std::string local = records::LocalTimeText(records::IsoUtc(unixMs));
    return local.size() >= 19 ? local.substr(11, 8) : std::string();
}

station::Settings SettingsOf(const CliOptions& options, const platform::PortAddress& address,
                             FrameWatch& frames, const station::Plan* plan, bool loop) {
    station::Settings s;
    if (plan) s.plan = plan->stamp;
    s.steps = options.steps;
    s.address = address;
    s.address.consoleAllowed = options.force;
    s.timeoutSeconds = options.timeoutSeconds;
    s.strictBlocks = options.strictBlocks;
    s.repeat = options.repeat;
    s.loop = loop;
    s.station = options.station;
    s.operatorName = options.operatorName;
    s.observer = frames.Observer();
    s.takeNotes = [&frames] { return frames.TakeNotes(); };
    return s;
}

// Two names of one device (COM3 and COM13 leading to one adapter, a by-id link beside its
// device) would have two readers take each other's replies: said, before any port is opened.
bool DistinctDevices(const std::vector<platform::PortAddress>& addresses, std::ostream& err) {
    std::map<std::string, std::string> readerOf; // a device, as the system resolves it
    bool distinct = true;
    for (const platform::PortAddress& address : addresses) {
        const std::string where =
            address.IsCom() ? platform::ComPortDevicePath(address.number) : address.path;
        if (where.empty()) continue; // where the system names the ports itself, one name each
        std::error_code ignored;
        const std::filesystem::path resolved = std::filesystem::weakly_canonical(where, ignored);
        const std::string device = resolved.empty() ? where : resolved.string();
        const auto [known, added] = readerOf.emplace(device, address.DisplayName());
        if (added) continue;
        err << "kamplo-ic: " << known->second << " and " << address.DisplayName()
            << " lead to the same device, " << device << ": give each reader once\n";
        distinct = false;
    }
    return distinct;
}

} // namespace

StationRun::StationRun(const CliOptions& options, std::ostream& out, std::ostream& err,
                       const platform::StopSignalCell* stop, const station::Plan* plan)
    : options_(options), err_(err), output_(out, err, options.colour, options.json), plan_(plan),
      stop_(stop) {
    if (!options.logFile.empty()) {
        log_ = std::make_unique<RunLog>(options.logFile);
        if (!log_->Ok()) {
            err_ << "kamplo-ic: cannot open the log file " << options.logFile << ": "
                 << log_->Error() << "\n";
            ready_ = false;
        }
    }
    const std::vector<platform::PortAddress> addresses = ReaderAddresses(options);
    // Readers side by side each show one line a run, even of a single run: their steps' lines
    // would run into each other.
    const bool several = addresses.size() > 1;
    oneLineARun_ = options.repeat != 1 || several;
    // Under the run lines on a terminal, the station's tally, drawn again in place; not with
    // --trace, whose frames stream on the same terminal.
    statusLine_ = oneLineARun_ && !options.json && !options.trace && output_.ShowStatus();
    // --screen takes the whole terminal instead, where one is there to take; elsewhere (a pipe,
    // a console without virtual-terminal sequences) the plain lines.
    if (statusLine_ && options.screen) {
        statusLine_ = false;
        screenOn_ = true;
        std::string ports;
        for (const platform::PortAddress& address : addresses)
            ports += (ports.empty() ? "" : ", ") + address.DisplayName();
        screen_.title = "KAMPLO-IC station " +
                        (options.station.empty() ? std::string() : options.station + ", ") + ports;
        output_.SetNoticeSink([this](const std::string& notice) {
            screen_.notices.push_back(notice);
            if (screen_.notices.size() > 3) screen_.notices.erase(screen_.notices.begin());
            DrawScreen();
        });
        output_.Draw(EnterScreen());
    }
    if (several && !DistinctDevices(addresses, err_)) ready_ = false;
    errIsTerminal_ = platform::StandardErrorIsTerminal() && !DumbTerminal();
    // Prompts of several readers would take each other's line: there each is a line.
    promptInPlace_ = errIsTerminal_ && !several;
    const auto say = [this](const std::string& sentence) {
        const std::lock_guard<std::recursive_mutex> guard(lock_);
        output_.Say("kamplo-ic: " + sentence);
    };
    const std::string journal = options.record ? JournalPath(options) : std::string();
    for (const platform::PortAddress& address : addresses) {
        auto reader = std::make_unique<Reader>();
        reader->name = several ? address.DisplayName() : std::string();
        reader->panel.name = address.DisplayName();
        // The run log keeps the frames when they are asked for: a shift's lines, not its bytes.
        reader->frames = std::make_unique<FrameWatch>(
            options.trace ? &err : nullptr,
            options.trace || options.logFrames ? log_.get() : nullptr, reader->name, &lock_);
        reader->events = std::make_unique<ReaderEvents>(*this, *reader);
        reader->station = std::make_unique<station::Station>(
            SettingsOf(options, address, *reader->frames, plan, several), *reader->events, stop);
        // The outputs, each a sink, in the order they take a record: the journal first (a
        // result shown is a run kept), then those the readers share: the plant's database from
        // the journal, and what is shown. Each reader appends to the journal on its own, the
        // file locked for the line: one reader's wait for the disk holds up no other's lines.
        if (!journal.empty())
            reader->station->AddSink(std::make_unique<records::JournalSink>(
                journal, say, KeptFiles(options), platform::StopFlag(stop)));
        reader->station->AddSink(
            std::make_unique<station::SharedSink>(sinks_, lock_, reader->name));
        readers_.push_back(std::move(reader));
    }
    if (screenOn_) DrawScreen();
    if (!journal.empty() && !options.recordTo.empty())
        sinks_.Add(std::make_unique<records::PlantForwarder>(options.recordTo, journal, say,
                                                             [stop] { return *stop != 0; }));
    // A single run's steps, and after them its record where it holds more than they do: the
    // journal's run ID, or what a plan's limits measured.
    const bool limited = std::any_of(options.steps.begin(), options.steps.end(),
                                     [](const station::Step& s) { return !s.limits.empty(); });
    if (options.json && !options.quiet)
        sinks_.Add(std::make_unique<JsonLineSink>(output_, !oneLineARun_,
                                                  oneLineARun_ || !journal.empty() || limited));
    if (log_) sinks_.Add(std::make_unique<LogSink>(*log_, options.logFile, output_));
}

void StationRun::SayChoices() {
    const ops::Target& target = readers_.front()->station->Target();
    err_ << "kamplo-ic: port " << PortChoiceText(options_) << "\n";
    if (plan_)
        err_ << "kamplo-ic: plan " << plan_->stamp.name << " revision " << plan_->stamp.revision
             << " (" << plan_->file << ", SHA-256 " << plan_->stamp.sha256 << ")\n";
    err_ << "kamplo-ic: line settings " << target.settings
         << " (baud, parity, data bits, stop bits), " << ops::SettleMs
         << " ms settle after opening\n";
    err_ << "kamplo-ic: each run at most "
         << (options_.timeoutSeconds > 0 ? std::to_string(options_.timeoutSeconds) + " s"
                                         : std::string("unlimited"))
         << " (--timeout), each exchange at most " << ReaderLink::LongestExchangeMs
         << " ms, silence limit " << ReaderLink::SilenceLimitMs << " ms; "
         << (options_.repeat == 0
                 ? std::string("runs until stopped")
                 : std::to_string(options_.repeat) + (options_.repeat == 1 ? " run" : " runs"))
         << (options_.logFile.empty() ? std::string() : "; log " + options_.logFile) << std::endl;
}

int StationRun::Run() {
    if (options_.verbose) SayChoices();
    std::vector<station::Station*> stations;
    for (const auto& reader : readers_)
        stations.push_back(reader->station.get());
    // A reader alone runs on this thread, as the window's link does.
    const int status =
        stations.size() == 1 ? stations.front()->Run() : station::RunSideBySide(stations);
    SayStationEnded();
    for (const auto& reader : readers_)
        SayCardFactsIfLost(*reader);
    for (const auto& reader : readers_)
        reader->station->Finish();
    sinks_.Finish();
    records::SinkTrouble trouble = sinks_.Trouble();
    for (const auto& reader : readers_)
        trouble = std::max(trouble, reader->station->SinkTrouble());
    // A lost record and lost output are failures of their own; only a card left changed says
    // more. The runs' own status, when it is not the one the tool ends with, is said.
    int ending = status;
    if (status != ExitCardChanged) {
        if (trouble == records::SinkTrouble::RecordLost)
            ending = ExitRecordLost;
        else if (output_.Lost() || trouble == records::SinkTrouble::OutputLost)
            ending = ExitOutputLost;
    }
    // A stop is said by itself.
    if (ending != status && status != ExitOk && status != ExitInterrupted)
        err_ << "kamplo-ic: exit status " << ending << " (" << ExitStatusMeaning(ending)
             << "); the runs also ended with " << status << " (" << ExitStatusMeaning(status) << ")"
             << std::endl;
    return ending;
}

void StationRun::Say(const Reader& reader, const std::string& sentence) {
    output_.Say("kamplo-ic: " + (reader.name.empty() ? "" : reader.name + ": ") + sentence);
}

void StationRun::Line(Reader& /*reader*/, const std::string& line) {
    if (!options_.json && !oneLineARun_ && !options_.quiet) output_.PrintPainted(line);
}

void StationRun::Original(Reader& reader, const std::string& line) {
    // At once, before anything is written. A loop shows one line a card: there the original
    // data goes to stderr when that is kept (a file, a pipe) or asked for (--verbose); the log
    // and the record have it, and what a test writes is its complement, so a card left with
    // the pattern still tells its original. Standard output that failed (a full disk) shows
    // nothing: stderr takes it. A reader of the output that went away raised the stop, so
    // nothing will be written: it is said only if the card is left changed all the same.
    const bool onStderr = options_.json || options_.quiet ||
                          (oneLineARun_ && (!errIsTerminal_ || options_.verbose)) ||
                          (output_.Lost() && !output_.ReaderGone());
    if (!onStderr || !SayOfTheCard(reader, line)) reader.originalsUnsaid.push_back(line);
}

bool StationRun::SayOfTheCard(const Reader& reader, const std::string& line) {
    if (!screenOn_) {
        Say(reader, line);
        return true;
    }
    // The screen is the terminal's; a stderr of its own (a file) takes the line, and so does
    // a terminal's once the screen can't be drawn.
    if (errIsTerminal_ && !output_.Lost()) return false;
    err_ << "kamplo-ic: " << (reader.name.empty() ? "" : reader.name + ": ") << line << std::endl;
    return true;
}

void StationRun::SayCardFactsIfLost(Reader& reader) {
    if (!output_.Lost()) return;
    for (const std::string& line : reader.cardFacts)
        SayOfTheCard(reader, line);
    reader.cardFacts.clear();
}

void StationRun::Wait(Reader& reader, const std::string& what) {
    output_.Say("kamplo-ic: " + what);
    // The log names the reader of every line it is given.
    const std::string named = reader.name + ": ";
    reader.station->Said("wait", !reader.name.empty() && what.rfind(named, 0) == 0
                                     ? what.substr(named.size())
                                     : what);
}

void StationRun::DeviceGone(Reader& reader, const platform::PortAddress& address,
                            const std::string& device) {
    std::string name = address.DisplayName();
    if (address.IsCom() && !device.empty()) name += " (" + device + ")";
    reader.panel.prompt = "no device there: waiting for it";
    Wait(reader, name + ": no device there; waiting for it to come back (Ctrl+C stops)");
    if (statusLine_) {
        reader.tally.waitingFor = "no device";
        ShowTally();
    }
}

void StationRun::DeviceBack(Reader& reader, const platform::PortAddress& address, long waitedMs) {
    reader.panel.prompt = "testing...";
    reader.tally.waitingFor.clear();
    Wait(reader, address.DisplayName() + " is back after " + Seconds(waitedMs));
}

void StationRun::WaitingForCard(Reader& reader) {
    const std::string prompt = reader.sameCard.empty()
                                   ? std::string("place a card on the reader")
                                   : "place the next card on the reader (" + reader.sameCard +
                                         " was tested by the last run)";
    reader.station->Said("wait", prompt);
    if (screenOn_) {
        screen_.prompt = prompt;
        reader.panel.prompt = reader.sameCard.empty() ? "place a card" : "place the next card";
        DrawScreen();
        return;
    }
    // The status line says it while it stands.
    if (statusLine_) {
        reader.tally.waitingFor = reader.sameCard.empty() ? "place a card" : "place the next card";
        ShowTally();
        return;
    }
    if (options_.quiet) return;
    // On a terminal the prompt stands until the card comes and is then taken back; elsewhere
    // it is a line.
    if (promptInPlace_)
        output_.SayInPlace("kamplo-ic: " + prompt);
    else
        Say(reader, prompt);
    reader.promptShown = promptInPlace_;
}

void StationRun::CardPoll() {
    if (statusLine_) ShowTally();
    // The time since the last card goes on, and a resized terminal is drawn anew.
    if (screenOn_) DrawScreen();
}

void StationRun::CardWaitOver(Reader& reader) {
    reader.sameCard.clear();
    reader.tally.waitingFor.clear();
    if (reader.promptShown) err_ << Verbatim{"\r\033[K"} << std::flush;
    reader.promptShown = false;
    if (statusLine_) ShowTally();
    if (screenOn_) {
        screen_.prompt = "testing...";
        reader.panel.prompt = "testing...";
        DrawScreen();
    }
}

void StationRun::ShowTally() {
    const uint64_t nowMs = ops::Microseconds() / 1000;
    if (!Several()) {
        output_.SetStatus(StatusText(readers_.front()->tally, nowMs));
        return;
    }
    // A row a reader, what it waits for first; then all of them.
    std::vector<std::string> rows;
    for (const auto& reader : readers_)
        rows.push_back(reader->name + "  " + StatusText(reader->tally, nowMs));
    rows.push_back("all " + std::to_string(readers_.size()) + " readers | " +
                   StatusText(total_, nowMs));
    output_.SetStatus(rows);
}

void StationRun::DrawScreen() {
    const uint64_t nowMs = ops::Microseconds() / 1000;
    if (Several()) {
        screen_.readers.clear();
        for (const auto& reader : readers_) {
            reader->panel.tally = CountsText(reader->tally);
            screen_.readers.push_back(reader->panel);
        }
        screen_.tally = StatusText(total_, nowMs);
    } else {
        screen_.tally = StatusText(readers_.front()->tally, nowMs);
    }
    const std::string frame = ScreenText(screen_, platform::TerminalColumns(),
                                         platform::TerminalRows(), output_.Colour());
    if (frame == lastFrame_) return;
    lastFrame_ = frame;
    output_.Draw(frame);
}

void StationRun::LeaveScreen() {
    if (!screenOn_) return;
    screenOn_ = false;
    output_.SetNoticeSink(nullptr);
    output_.Draw(cli::LeaveScreen());
    // What the screen said stays said.
    for (const std::string& notice : screen_.notices)
        err_ << notice << "\n";
}

StationRun::~StationRun() {
    LeaveScreen();
}

void StationRun::CardWaitEnded(Reader& reader, const station::Step& step, bool stopped,
                               long waitedMs) {
    const char* what = step.newCard ? "new card" : "card";
    // A loop's summary says it.
    if (stopped && oneLineARun_) return;
    if (stopped)
        Say(reader, std::string("stopped by the operator while waiting for a ") + what + " (" +
                        Seconds(waitedMs) + ")");
    else
        Say(reader,
            std::string("no ") + what + " within " + std::to_string(step.waitSeconds) + " s");
}

void StationRun::OperationFailed(Reader& reader, const std::string& step,
                                 const platform::PortAddress& address, const ops::Outcome& o,
                                 bool cardKnown) {
    // A write sends the card's ID as a read does; with none read, a status that blames the
    // parameters is about the missing ID, not the data.
    if (step == "write" && !cardKnown && o.verdict == ops::Verdict::ReaderStatus) {
        Say(reader, "write: no card ID is known: run `card` first (the reader answered status " +
                        o.readerStatus + ")");
        return;
    }
    const std::string reason = FailureReason(address, o);
    const bool aboutTheReply =
        o.verdict == ops::Verdict::NoReply || o.verdict == ops::Verdict::ReaderStatus;
    if (!reason.empty()) Say(reader, (aboutTheReply ? step + ": " : "") + reason);
    if (o.verdict == ops::Verdict::TimedOut)
        Say(reader, "gave up after " + std::to_string(options_.timeoutSeconds) +
                        " s (--timeout): the reader kept the exchange going");
}

void StationRun::BlockCountDiffers(Reader& reader, const std::string& step,
                                   const std::string& blockNumber, int asked, int sent) {
    const std::string said = step + ": the reader sent " + std::to_string(sent) +
                             (sent == 1 ? " block" : " blocks") + " where " +
                             std::to_string(asked) + (asked == 1 ? " was" : " were") +
                             " asked (block number " + blockNumber + ")" +
                             (step != "test" ? ""
                              : sent < asked ? ": the test used those blocks alone"
                                             : ": the test used the blocks asked for alone") +
                             "; --strict-blocks makes that a failure";
    Say(reader, said);
    reader.station->Said("notice", said);
}

void StationRun::WatchPlanFile() {
    if (!plan_ || planChangeSaid_) return;
    const uint64_t now = ops::Microseconds();
    if (planLookedAtUs_ != 0 && now - planLookedAtUs_ < 1000000) return;
    planLookedAtUs_ = now;
    // Only a file is read again: a pipe (--plan <(...)) or a FIFO gives its text once, and a
    // read of one whose writer has gone can wait for ever.
    std::error_code ignoredError;
    const std::filesystem::file_type type =
        std::filesystem::status(plan_->file, ignoredError).type();
    if (type != std::filesystem::file_type::regular &&
        type != std::filesystem::file_type::not_found)
        return;
    // The same bytes are the same plan; a file that can't be read now has changed as well. A
    // reading a stop ended tells nothing of the plan.
    std::string text, ignored;
    const bool read = station::ReadPlanText(plan_->file, text, ignored, stop_);
    if ((read && platform::Sha256Hex(text) == plan_->stamp.sha256) || (!read && stop_.Raised()))
        return;
    planChangeSaid_ = true;
    output_.Say("kamplo-ic: the plan " + plan_->file +
                " has changed since this station started; it keeps the plan it read then (" +
                plan_->stamp.name + " revision " + plan_->stamp.revision +
                "): start it again with --plan to take the new one");
}

void StationRun::SayMeasurements(const station::RunResult& run) {
    for (const station::StepReport& r : *run.steps)
        for (const records::Measurement& m : r.measurements)
            output_.PrintPainted(std::string(m.pass ? "PASS " : "FAIL ") + MeasurementText(m));
}

void StationRun::RunEnded(Reader& reader, const station::RunResult& run) {
    ShowRunEnded(reader, run);
    // What the user must know of a card the run left changed, kept until the tool ends: the
    // output that would show it may fail only now (its last line, the summary).
    reader.cardFacts.clear();
    if (run.status == ExitCardChanged) {
        reader.cardFacts = std::move(reader.originalsUnsaid);
        std::string card;
        for (const station::StepReport& r : *run.steps)
            if (!r.record.cardId.empty()) card = r.record.cardId;
        reader.cardFacts.push_back(CardLeftChangedText(card, run.steps->back().cardState));
    }
    reader.originalsUnsaid.clear();
    SayCardFactsIfLost(reader);
}

void StationRun::ShowRunEnded(Reader& reader, const station::RunResult& run) {
    WatchPlanFile();
    RunLineFacts facts;
    facts.reader = reader.name;
    facts.run = run.run;
    facts.verdict = RunVerdict(run);
    facts.timeOfDay = TimeOfDay(run.startUnixMs + run.elapsedUs / 1000); // when it ended
    facts.deviceWaitMs = run.deviceWaitMs;
    for (const station::StepReport& r : *run.steps) {
        if (!r.record.cardId.empty()) facts.cardId = r.record.cardId;
        if (r.record.cardWaitMs) facts.cardWaitMs = r.record.cardWaitMs;
    }
    // The test's own time: the operator's and the cable's are said beside it.
    const long long waitsUs = (facts.cardWaitMs.value_or(0) + run.deviceWaitMs) * 1000LL;
    facts.testUs = std::max(0LL, static_cast<long long>(run.elapsedUs) - waitsUs);
    const std::string line = RunLine(facts);
    // Every run's log ends it with its line, a single run's as a loop's: the log is read for
    // the verdicts whatever the output showed. Its kind says "run" already, and the log names
    // the reader.
    reader.station->Said("run", line.substr(line.find("run ") + 4));
    if (!oneLineARun_) {
        if (!options_.quiet && !options_.json) SayMeasurements(run);
        const bool outOfLimits = run.status == station::ExitOutOfLimits;
        // A single run: its result once its record is kept (the steps' lines went out as they
        // came); --quiet: the verdict alone, with what a test left on the card when it may be
        // changed.
        // The failed limit's line, just said, is the verdict of a run out of limits.
        if (options_.record && !outOfLimits && !options_.quiet && !options_.json)
            output_.PrintPainted(RunVerdict(run));
        if (options_.quiet && !options_.json) {
            output_.PrintPainted(RunVerdict(run));
            if (!run.steps->back().cardState.empty() && run.status != ExitOk)
                output_.Print(run.steps->back().cardState);
        }
        return;
    }
    if (options_.json) return;
    const std::string verdictWord = facts.verdict.substr(0, facts.verdict.find(' '));
    const uint64_t nowMs = ops::Microseconds() / 1000;
    reader.tally.RunEnded(verdictWord, run.cutShort, nowMs - run.elapsedUs / 1000, nowMs);
    total_.RunEnded(verdictWord, run.cutShort, nowMs - run.elapsedUs / 1000, nowMs);
    if (screenOn_) {
        screen_.verdict = verdictWord;
        screen_.reason = facts.verdict.find(' ') == std::string::npos
                             ? std::string()
                             : facts.verdict.substr(facts.verdict.find(' ') + 1);
        screen_.card = facts.cardId;
        reader.panel.verdict = screen_.verdict;
        reader.panel.reason = screen_.reason;
        reader.panel.card = screen_.card;
        screen_.runs.push_back(line);
        if (screen_.runs.size() > 40) screen_.runs.erase(screen_.runs.begin());
        screen_.prompt.clear();
        DrawScreen();
        return;
    }
    output_.PrintPainted(options_.quiet ? ShortRunLine(facts) : line);
    if (statusLine_) ShowTally();
}

void StationRun::SayStationEnded() {
    // A single run says no summary; a loop stopped before it began has one all the same.
    station::Tally all;
    bool ended = false;
    std::string summary;
    for (const auto& reader : readers_) {
        if (!reader->ended) continue;
        ended = true;
        all.Add(*reader->ended);
        if (!Several()) continue;
        // Each of its lines named (a card it left changed is a line of its own).
        std::string text = SummaryText(*reader->ended);
        for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
            text.insert(at + 1, reader->name + ": ");
        summary += reader->name + ": " + text + "\n";
    }
    if (!ended) return;
    // A reader alone: its own, with a card it left changed.
    summary += Several()
                   ? "all " + std::to_string(readers_.size()) + " readers: " + SummaryText(all)
                   : SummaryText(*readers_.front()->ended);
    // The log's summary: each reader's line is named in it already.
    sinks_.Said("summary", summary);
    output_.ClearStatus();
    // The run lines stay where the screen was: the summary follows the last of them.
    const std::vector<std::string> runs = screenOn_ ? screen_.runs : std::vector<std::string>{};
    LeaveScreen();
    for (const std::string& run : runs)
        output_.PrintPainted(run);
    if (options_.json)
        err_ << summary << std::endl;
    else
        output_.Print(summary);
}

} // namespace cli
