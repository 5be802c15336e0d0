#include "StationRun.h"

#include "CommandLine.h"
#include "OutputFiles.h"
#include "OutputSinks.h"
#include "PlanWords.h"
#include "StationExit.h"
#include "StationPresenters.h"

#include "platform/Console.h"
#include "platform/OperatorInput.h"
#include "platform/SerialDevices.h"
#include "records/JournalPurge.h"
#include "records/JournalSink.h"
#include "records/PlantForwarder.h"
#include "station/SideBySide.h"

#include <algorithm>
#include <filesystem>
#include <map>

namespace cli {
namespace {

station::Settings SettingsOf(const CliOptions& options, const platform::PortAddress& address,
                             FrameWatch& frames, const station::Plan* plan, bool loop,
                             station::Answers* answers) {
    station::Settings s;
    if (plan) {
        s.plan = plan->stamp;
        s.setup = plan->setup;
        s.cleanup = plan->cleanup;
    }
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
    s.answers = answers;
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
    : options_(options), err_(err), output_(out, err, options.colour, options.json, stop),
      plan_(plan, stop), planRead_(plan) {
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
    StationPresenter::Facts facts;
    facts.oneLineARun = options.repeat != 1 || several;
    // Under the run lines on a terminal, the station's tally (or --screen's display), drawn
    // again in place; not with --trace, whose frames stream on the same terminal.
    const bool statusFits =
        facts.oneLineARun && !options.json && !options.trace && output_.ShowStatus();
    std::string ports;
    for (const platform::PortAddress& address : addresses)
        ports += (ports.empty() ? "" : ", ") + address.DisplayName();
    const std::string title = "KAMPLO-IC station " +
                              (options.station.empty() ? std::string() : options.station + ", ") +
                              ports;
    facts.errIsTerminal = platform::StandardErrorIsTerminal() && !DumbTerminal();
    // Prompts of several readers would take each other's line: there each is a line.
    facts.promptInPlace = facts.errIsTerminal && !several;
    // A bell rings on any terminal, a dumb one too; for a loop's runs (a single run's verdict
    // is the end of the command, which the one who ran it sees).
    if (options.bell && facts.oneLineARun)
        facts.bell = platform::StandardErrorIsTerminal() ? StationPresenter::Facts::Bell::OnStderr
                     : platform::StandardOutputIsTerminal()
                         ? StationPresenter::Facts::Bell::OnStdout
                         : StationPresenter::Facts::Bell::None;
    facts.originalsOnStderr = options.json || options.quiet ||
                              (facts.oneLineARun && (!facts.errIsTerminal || options.verbose));
    // The screen, where it is chosen, takes the terminal now: what follows is said on it.
    const DisplayChoice display = ChooseDisplay(options, statusFits);
    presenter_ = MakePresenter(display, options, output_, err_, facts, title);
    timesShown_ = !options.quiet && display.display != Display::Json;
    if (several && !DistinctDevices(addresses, err_)) ready_ = false;
    if (plan && !plan->Prompts().empty()) {
        // One reader at a terminal: a line typed while a card is waited for gives the once
        // values again (a new lot), before that card is tested.
        std::string once;
        for (const station::Prompt* p : plan->Prompts(true))
            once += (once.empty() ? "" : ", ") + p->name;
        const bool change = !several && !once.empty() && platform::StandardInputIsTerminal();
        answers_ =
            std::make_unique<OperatorAnswers>(lock_, *presenter_, platform::StopFlag(stop), change);
        if (change) presenter_->SetCardWaitHint("; Enter: give " + once + " again");
    }
    // A journal's sentences come from a reader's thread, outside the lock; the plant's come
    // from the shared sinks' calls, which hold it (and, at the end, from this thread alone).
    const auto sayLocking = [this](const std::string& sentence) {
        const std::lock_guard<std::mutex> guard(lock_);
        output_.Say("kamplo-ic: " + sentence);
    };
    const auto sayHeld = [this](const std::string& sentence) {
        output_.Say("kamplo-ic: " + sentence);
    };
    const std::string journal = options.record ? JournalPath(options) : std::string();
    // One writer for every reader: records that end together share one flush.
    const auto journalWriter =
        journal.empty() ? nullptr
                        : std::make_shared<records::JournalWriter>(journal, KeptFiles(options),
                                                                   platform::StopFlag(stop));
    if (!journal.empty()) {
        std::string why;
        journalInUse_ = records::HoldJournalForStation(journal, why, platform::StopFlag(stop));
        if (!journalInUse_ && !why.empty())
            output_.Say("kamplo-ic: " + why + ": a purge of " + journal +
                        " is not kept out while this station runs");
    }
    for (const platform::PortAddress& address : addresses) {
        auto reader = std::make_unique<Reader>();
        reader->shown.name = several ? address.DisplayName() : std::string();
        reader->shown.panel.name = address.DisplayName();
        // The run log keeps the frames when they are asked for: a shift's lines, not its bytes.
        reader->frames = std::make_unique<FrameWatch>(
            options.trace ? &err : nullptr,
            options.trace || options.logFrames ? log_.get() : nullptr, reader->shown.name, &lock_);
        reader->events = std::make_unique<ReaderEvents>(lock_, *presenter_, reader->shown, plan_);
        reader->station = std::make_unique<station::Station>(
            SettingsOf(options, address, *reader->frames, plan, several, answers_.get()),
            *reader->events, stop);
        reader->events->Attach(*reader->station);
        // The outputs, each a sink, in the order they take a record: the journal first (a
        // result shown is a run kept), then those the readers share: the plant's database from
        // the journal, and what is shown. Each reader hands its record to the journal on its
        // own thread, outside the lock: a reader whose run ends while another's flush is under
        // way has its line taken by the next flush, with those of the readers beside it.
        if (journalWriter)
            reader->station->AddSink(
                std::make_unique<records::JournalSink>(journalWriter, sayLocking));
        reader->station->AddSink(
            std::make_unique<station::SharedSink>(sinks_, lock_, reader->shown.name));
        presenter_->AddReader(reader->shown);
        readers_.push_back(std::move(reader));
    }
    presenter_->Start();
    if (!journal.empty() && !options.recordTo.empty())
        sinks_.Add(std::make_unique<records::PlantForwarder>(options.recordTo, journal, sayHeld,
                                                             [stop] { return *stop != 0; }));
    // A single run's steps, and after them its record where it holds more than they do: the
    // journal's run ID, or what a plan's limits measured.
    const bool limited = std::any_of(options.steps.begin(), options.steps.end(),
                                     [](const station::Step& s) { return !s.limits.empty(); });
    if (options.json && !options.quiet)
        sinks_.Add(std::make_unique<JsonLineSink>(
            output_, !facts.oneLineARun, facts.oneLineARun || !journal.empty() || limited));
    if (log_) sinks_.Add(std::make_unique<LogSink>(*log_, options.logFile, output_));
}

StationRun::~StationRun() {
    presenter_->Leave();
}

void StationRun::SayChoices() {
    const ops::Target& target = readers_.front()->station->Target();
    err_ << "kamplo-ic: port " << PortChoiceText(options_) << "\n";
    if (planRead_)
        err_ << "kamplo-ic: plan " << planRead_->stamp.name << " revision "
             << planRead_->stamp.revision << " (" << planRead_->file << ", SHA-256 "
             << planRead_->stamp.sha256 << ")\n";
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
    // The once prompts are answered before any reader starts: every run of every reader
    // carries the same values.
    if (answers_) {
        station::Entered once;
        int status = station::ExitOk;
        if (!AnswerOncePrompts(options_, *planRead_, *answers_, *presenter_, lock_, once, status))
            return status;
        for (const auto& reader : readers_)
            reader->station->Enter(once);
    }
    std::vector<station::Station*> stations;
    for (const auto& reader : readers_)
        stations.push_back(reader->station.get());
    // A reader alone runs on this thread, as the window's link does.
    const int status =
        stations.size() == 1 ? stations.front()->Run() : station::RunSideBySide(stations);
    // The stations ended: this thread is the only one left to say anything.
    SayStationEnded();
    for (const auto& reader : readers_)
        presenter_->SayCardFactsIfLost(reader->shown);
    for (const auto& reader : readers_)
        reader->station->Finish();
    sinks_.Finish();
    records::SinkTrouble trouble = sinks_.Trouble();
    for (const auto& reader : readers_)
        trouble = std::max(trouble, reader->station->SinkTrouble());
    const int ending = StationExitStatus(status, trouble, output_.Lost());
    const std::string other = OtherExitStatusText(ending, status);
    if (!other.empty()) err_ << "kamplo-ic: " << other << std::endl;
    return ending;
}

void StationRun::SayStationEnded() {
    std::vector<ShownReader*> shown;
    for (const auto& reader : readers_)
        shown.push_back(&reader->shown);
    const std::optional<std::string> summary = StationSummary(shown);
    if (!summary) return;
    // The log's summary, an entry a line: each reader's line is named in it already.
    for (size_t from = 0; from < summary->size();) {
        const size_t end = std::min(summary->find('\n', from), summary->size());
        if (end > from) sinks_.Said("summary", summary->substr(from, end - from));
        from = end + 1;
    }
    // The run lines' times are the operator's clock's; the records' are UTC: where the two
    // differ, the summary says so, once.
    const std::string zone = timesShown_ ? LocalTimesText(std::time(nullptr)) : std::string();
    presenter_->StationEnded(zone.empty() ? *summary : *summary + "\n" + zone);
}

} // namespace cli
