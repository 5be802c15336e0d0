#include "Steps.h"

#include "JsonLine.h"
#include "Wording.h"

#include "CommandLine.h"

#include "platform/Clock.h"
#include "platform/Console.h"
#include "platform/Host.h"
#include "platform/Pause.h"
#include "platform/SerialDevices.h"
#include "records/ConnectionText.h"
#include "records/Forwarder.h"
#include "records/Journal.h"
#include "records/RunId.h"
#include "records/RunRecord.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace cli {
namespace {

// How often card --wait asks.
constexpr uint32_t CardPollMs = 200;
// How often a station looks for a device that is not there: after 0.2 s, then twice as long
// each time, up to every 2 s.
constexpr uint32_t DeviceWaitFirstMs = 200, DeviceWaitLongestMs = 2000;
// A device just plugged in belongs to its creator alone for a moment, until the system gives it
// its group and mode: a refusal that soon after it appeared is taken as "not there yet".
constexpr long NewDeviceAccessGraceMs = 1000;

long MsSince(uint64_t start) {
    return static_cast<long>(platform::MonotonicMilliseconds() - start);
}

const char* StepName(Step::Kind k) {
    switch (k) {
    case Step::Kind::Link:
        return "link";
    case Step::Kind::Card:
        return "card";
    case Step::Kind::Read:
        return "read";
    case Step::Kind::Write:
        return "write";
    case Step::Kind::Test:
        return "test";
    }
    return "?";
}

struct VerdictReport {
    int exitStatus;
    const char* outcome;
};

VerdictReport ReportOf(ops::Verdict v) {
    switch (v) {
    case ops::Verdict::Ok:
        return {ExitOk, "ok"};
    case ops::Verdict::NoCard:
        return {ExitNoCard, "no-card"};
    case ops::Verdict::PortNotOpen:
        return {ExitPortNotOpen, "port-not-open"};
    case ops::Verdict::NoReply:
        return {ExitNoReply, "no-reply"};
    case ops::Verdict::ReaderStatus:
        return {ExitReaderStatus, "status"};
    case ops::Verdict::Refused:
        return {ExitUsage, "refused"};
    case ops::Verdict::Cancelled:
        return {ExitInterrupted, "interrupted"};
    case ops::Verdict::TimedOut:
        return {ExitNoReply, "timed-out"};
    case ops::Verdict::Mismatch:
        return {ExitMismatch, "mismatch"};
    case ops::Verdict::NothingTested:
        return {ExitMismatch, "nothing-tested"};
    }
    return {ExitOther, "?"};
}

std::string Seconds(long milliseconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(milliseconds) / 1000.0);
    return text;
}

// The operation found no device, or the device went away during its exchange (the link then
// closes the port).
bool DeviceMissing(const ops::Outcome& o) {
    if (o.verdict == ops::Verdict::PortNotOpen)
        return o.openError.kind == platform::OpenFailure::NoSuchDevice;
    return o.verdict == ops::Verdict::NoReply &&
           ReaderLink::CurrentPortState() != ReaderLink::PortState::Open;
}

// The card the run's steps read last; empty when none did.
std::string CardOfRun(const std::vector<StepReport>& reports) {
    std::string card;
    for (const StepReport& r : reports)
        for (const auto& [name, value] : r.fields)
            if (name == "cardId") card = value;
    return card;
}

#ifndef KAMPLO_VERSION
#define KAMPLO_VERSION "0.0.0"
#endif

// How long connecting to the plant's database and each of its statements may take.
constexpr int PlantTimeoutSeconds = 3;
constexpr uint32_t PlantRetryLongestMs = 30000;

uint64_t UnixMilliseconds() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::system_clock::now().time_since_epoch())
                                     .count());
}

long long MicrosecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                 start)
        .count();
}

// How a run ended, in a word or three: "PASS", "INTERRUPTED", "FAIL card: no-card".
std::string RunVerdict(int status, bool cutShort, const StepReport& last) {
    if (status == ExitOk) return "PASS";
    if (cutShort) return "INTERRUPTED";
    return "FAIL " + last.step + ": " + last.outcome;
}

// Colour is for people: on a terminal, unless NO_COLOR (any value) or a dumb terminal says no.
bool ColourWanted(CliOptions::Colour colour) {
    if (colour == CliOptions::Colour::Never) return false;
    if (colour == CliOptions::Colour::Always) {
        platform::EnableColourOutput();
        return true;
    }
    const char* noColour = std::getenv("NO_COLOR");
    const char* term = std::getenv("TERM");
    if ((noColour && *noColour) || (term && std::string(term) == "dumb")) return false;
    return platform::StandardOutputIsTerminal() && platform::EnableColourOutput();
}

} // namespace

StepRunner::StepRunner(const CliOptions& options, std::ostream& out, std::ostream& err,
                       const volatile std::sig_atomic_t* stop)
    : options_(options), out_(out), err_(err) {
    if (!options.logFile.empty()) {
        log_ = std::make_unique<RunLog>(options.logFile);
        if (!log_->Ok()) {
            err_ << "kamplo-ic: cannot open the log file " << options.logFile << ": "
                 << log_->Error() << "\n";
            ready_ = false;
        }
    }
    frames_ = std::make_unique<FrameWatch>(options.trace ? &err : nullptr, log_.get());
    target_.address = options.deviceGiven ? platform::PortAddress::Device(options.device)
                                          : platform::PortAddress::Com(options.port);
    target_.address.consoleAllowed = options.force;
    // The steps share one open port: it settles once, after it was really opened (again after
    // a device that went away was opened anew).
    target_.settle = ops::Settle::AfterOpening;
    target_.control.cancel = stop;
    target_.control.exchangeLimitMs = ReaderLink::LongestExchangeMs;
    target_.control.observer = frames_->Observer();
    patient_ = options.repeat != 1;
    colour_ = !options.json && ColourWanted(options.colour);
    if (options.record)
        journal_ = options.recordFile.empty() ? records::DefaultJournalPath() : options.recordFile;
    if (!options.recordTo.empty())
        plant_ = std::make_unique<records::PlantDatabase>(options.recordTo, PlantTimeoutSeconds);
}

std::string StepRunner::Painted(const std::string& line) const {
    if (!colour_) return line;
    static const struct {
        const char* word;
        const char* colour;
    } verdicts[] = {{"PASS", "\033[32m"}, {"FAIL", "\033[31m"}, {"INTERRUPTED", "\033[33m"}};
    // The verdict opens a test's last line, or follows "run N: ".
    const size_t run = line.rfind("run ", 0) == 0 ? line.find(": ") : std::string::npos;
    const size_t at = run == std::string::npos ? 0 : run + 2;
    for (const auto& v : verdicts) {
        const std::string word = v.word;
        if (line.compare(at, word.size(), word) == 0)
            return line.substr(0, at) + v.colour + word + "\033[0m" + line.substr(at + word.size());
    }
    return line;
}

void StepRunner::SayChoices() {
    err_ << "kamplo-ic: port " << PortChoiceText(options_) << "\n";
    err_ << "kamplo-ic: line settings " << target_.settings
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

void StepRunner::StartRunClock() {
    target_.control.deadline.reset();
    if (options_.timeoutSeconds > 0)
        target_.control.deadline =
            ReaderLink::DeadlineIn(static_cast<uint32_t>(options_.timeoutSeconds) * 1000u);
}

bool StepRunner::PauseUnlessStopped(uint32_t milliseconds) const {
    constexpr uint32_t Slice = 50;
    while (milliseconds > 0 && !StopRequested()) {
        const uint32_t now = std::min(milliseconds, Slice);
        platform::Pause(now);
        milliseconds -= now;
    }
    return !StopRequested();
}

bool StepRunner::WaitForDevice(StepReport& r, const ops::Outcome& missing) {
    const uint64_t start = platform::MonotonicMilliseconds();
    std::string name = target_.address.DisplayName();
    if (target_.address.IsCom() && !missing.openError.device.empty())
        name += " (" + missing.openError.device + ")";
    const std::string waiting =
        name + ": no device there; waiting for it to come back (Ctrl+C stops)";
    err_ << "kamplo-ic: " << waiting << std::endl;
    Log("wait", waiting);
    uint32_t pause = DeviceWaitFirstMs;
    uint64_t refusedSince = 0;
    bool back = false;
    while (!back && PauseUnlessStopped(pause)) {
        pause = std::min(pause * 2, DeviceWaitLongestMs);
        if (ReaderLink::OpenPort(target_.address, target_.settings)) {
            // Opened here, the port is reused as it is by the operation: settle it now.
            platform::Pause(ops::SettleMs);
            back = true;
            break;
        }
        const platform::OpenFailure kind = ReaderLink::LastOpenError().kind;
        if (kind == platform::OpenFailure::NoSuchDevice) continue;
        const uint64_t now = platform::MonotonicMilliseconds();
        if (kind == platform::OpenFailure::AccessDenied) {
            if (refusedSince == 0) refusedSince = now;
            pause = DeviceWaitFirstMs;
            if (static_cast<long>(now - refusedSince) < NewDeviceAccessGraceMs) continue;
        }
        // There, but it won't open: the operation says why.
        back = true;
    }
    const long waited = MsSince(start);
    r.deviceWaitMs += waited;
    deviceWaitMs_ += waited;
    if (!back) return false;
    const std::string again = target_.address.DisplayName() + " is back after " + Seconds(waited);
    err_ << "kamplo-ic: " << again << std::endl;
    Log("wait", again);
    StartRunClock();
    return true;
}

template <class Operation, class Retryable>
auto StepRunner::Patiently(StepReport& r, Operation op, Retryable retryable) -> decltype(op()) {
    for (;;) {
        const size_t linesBefore = r.lines.size();
        auto o = op();
        if (!patient_ || !DeviceMissing(o) || !retryable(o) || StopRequested()) return o;
        if (!WaitForDevice(r, o)) {
            o.verdict = ops::Verdict::Cancelled;
            return o;
        }
        // The attempt that found no device is not the step's: the one after the wait is.
        r.lines.resize(linesBefore);
    }
}

int StepRunner::Run() {
    if (options_.verbose) SayChoices();
    std::vector<StepReport> reports;
    int status = ExitOk;
    if (options_.repeat != 1) {
        status = RunStation();
    } else {
        const uint64_t startUnixMs = UnixMilliseconds();
        const auto start = std::chrono::steady_clock::now();
        status = RunSteps(reports, true);
        const bool cutShort = StopRequested() && status != ExitOk && status != ExitCardChanged;
        if (!reports.empty() && !journal_.empty()) {
            const nlohmann::ordered_json record =
                RecordOf(reports, cutShort ? ExitInterrupted : status, 1, startUnixMs,
                         MicrosecondsSince(start));
            Keep(record);
            // The steps' lines went out as they came; the run's result comes once its record
            // is in the journal, so that a result seen is a run kept.
            if (!options_.quiet)
                Print(options_.json ? JsonLine(record)
                                    : Painted(RunVerdict(status, cutShort, reports.back())));
        }
        // --quiet: the verdict alone, with what a test left on the card when it may be changed.
        if (options_.quiet && !options_.json && !reports.empty()) {
            Print(Painted(RunVerdict(status, cutShort, reports.back())));
            if (!reports.back().cardState.empty() && status != ExitOk)
                Print(reports.back().cardState);
        }
    }
    if (log_ && !log_->Ok() && !outputLost_) OutputFailed(options_.logFile, log_->Error());
    if (recordsLost_ > 1)
        err_ << "kamplo-ic: the records of " << recordsLost_ << " runs were not kept in "
             << journal_ << std::endl;
    // A lost record and lost output are failures of their own; only a card left changed says
    // more.
    if (status == ExitCardChanged) return status;
    if (recordsLost_ > 0) return ExitRecordLost;
    return outputLost_ ? ExitOutputLost : status;
}

void StepRunner::Print(const std::string& line) {
    if (outputLost_) return;
    out_ << line << std::endl;
    if (!out_) OutputFailed("standard output", std::strerror(errno));
}

void StepRunner::Log(const std::string& kind, const std::string& text) {
    if (log_ && !log_->Write(kind, text) && !outputLost_)
        OutputFailed(options_.logFile, log_->Error());
}

void StepRunner::OutputFailed(const std::string& where, const std::string& why) {
    outputLost_ = true;
    // A closed pipe is the reader's choice, not a fault to report; the signal it brings ends
    // the tool.
    if (where == "standard output" && errno == EPIPE) return;
    err_ << "kamplo-ic: write error: " << where << ": " << why << std::endl;
}

int StepRunner::RunSteps(std::vector<StepReport>& reports, bool emit) {
    // --timeout bounds each run.
    StartRunClock();
    cardId_.clear();
    deviceWaitMs_ = 0;
    int status = ExitOk;
    for (const Step& step : options_.steps) {
        reports.push_back(RunStep(step));
        if (emit) Emit(reports.back());
        status = reports.back().exitStatus;
        if (status == ExitOk && StopRequested()) status = ExitInterrupted;
        if (status != ExitOk) break;
    }
    // The card this run tested is the one the next run's card --wait --new waits to see go.
    if (const std::string card = CardOfRun(reports); !card.empty()) {
        lastRunCard_ = card;
        noCardSinceLastRun_ = false;
    }
    return status;
}

// The station loop: the steps again and again, one line (or JSON record) a run, then a summary
// of the runs that passed, those that failed by reason, and those a stop cut short. A run that
// leaves a card changed stops the loop: the next run would take what it left as the original.
// The exit status is the most severe any run had, a changed card above every other.
int StepRunner::RunStation() {
    oneLineARun_ = true;
    long runs = 0, passed = 0, interrupted = 0;
    int status = ExitOk;
    std::map<std::string, long> failedBy;
    std::string stoppedBecause;
    while ((options_.repeat == 0 || runs < options_.repeat) && !StopRequested()) {
        ++runs;
        const uint64_t startUnixMs = UnixMilliseconds();
        const auto start = std::chrono::steady_clock::now();
        std::vector<StepReport> reports;
        int runStatus = RunSteps(reports, false);
        const long long us = MicrosecondsSince(start);
        const long ms = static_cast<long>(us / 1000);
        const StepReport& last = reports.back();
        // A run a stop cut short did not fail: the operator ended it.
        const bool cutShort =
            StopRequested() && runStatus != ExitCardChanged && runStatus != ExitOk;
        if (cutShort) runStatus = ExitInterrupted;
        const std::string verdict = RunVerdict(runStatus, cutShort, last);
        if (runStatus == ExitOk) {
            ++passed;
        } else if (cutShort) {
            ++interrupted;
        } else {
            ++failedBy[last.step + ": " + last.outcome];
            status = runStatus == ExitCardChanged || status == ExitCardChanged
                         ? ExitCardChanged
                         : std::max(status, runStatus);
        }
        std::string text =
            "run " + std::to_string(runs) + ": " + verdict + " (" + std::to_string(ms) + " ms)";
        long cardWaitMs = -1;
        std::string cards;
        for (const StepReport& r : reports)
            for (const auto& [name, value] : r.fields) {
                if (name == "cardId" && cards.find(value) == std::string::npos)
                    cards += " card " + value;
                if (name == "waitedMs") cardWaitMs = std::atol(value.c_str());
            }
        text += cards;
        if (cardWaitMs >= 0) text += ", came after " + Seconds(cardWaitMs);
        if (deviceWaitMs_ > 0) text += ", waited " + Seconds(deviceWaitMs_) + " for the device";
        // In the journal before the result is shown: a result seen is a run kept.
        nlohmann::ordered_json record;
        if (options_.json || !journal_.empty()) {
            record = RecordOf(reports, runStatus, runs, startUnixMs, us);
            Keep(record);
        }
        Log("run", text);
        if (options_.quiet) {
            // The summary says it all.
        } else if (!options_.json) {
            Print(Painted(text));
        } else {
            Print(JsonLine(record));
        }
        if (runStatus == ExitCardChanged) {
            const std::string card = CardOfRun(reports);
            stoppedBecause = "stopped after run " + std::to_string(runs) + ": card " +
                             (card.empty() ? "?" : card) + " was left changed: " + last.cardState;
            break;
        }
    }
    std::string summary = "runs " + std::to_string(runs) + ", passed " + std::to_string(passed) +
                          ", failed " + std::to_string(runs - passed - interrupted);
    if (interrupted > 0)
        summary += ", interrupted " + std::to_string(interrupted) + " (stopped by the operator)";
    if (!failedBy.empty()) {
        summary += " (";
        bool first = true;
        for (const auto& [reason, count] : failedBy) {
            summary += (first ? "" : ", ") + reason + " " + std::to_string(count);
            first = false;
        }
        summary += ")";
    }
    if (!stoppedBecause.empty()) summary += "\n" + stoppedBecause;
    Log("summary", summary);
    if (options_.json)
        err_ << summary << std::endl;
    else
        Print(summary);
    return StopRequested() && status == ExitOk ? ExitInterrupted : status;
}

void StepRunner::Line(StepReport& r, const std::string& line) {
    r.lines.push_back(line);
    Log("line", line);
    if (!options_.json && !oneLineARun_ && !options_.quiet) Print(Painted(line));
}

ops::Outcome StepRunner::WaitForCard(const Step& step, StepReport& r) {
    const uint64_t start = platform::MonotonicMilliseconds();
    const auto waited = [&start] { return MsSince(start); };
    // The operator's time is not the reader's: --timeout counts from when the card is there.
    target_.control.deadline.reset();
    // Only the last answer's lines are the step's: a "No Card" a poll would say nothing new.
    std::vector<std::string> lines;
    const ops::LineSink keep = [&lines](const std::string& line) { lines.push_back(line); };
    ops::Outcome o;
    bool toldSameCard = false, sameCard = false;
    for (;;) {
        lines.clear();
        o = ops::Card(target_, keep);
        if (StopRequested()) break;
        // A reader unplugged while the station waits for a card is waited for in turn.
        if (DeviceMissing(o)) {
            if (!WaitForDevice(r, o)) {
                o.verdict = ops::Verdict::Cancelled;
                break;
            }
            target_.control.deadline.reset();
            continue;
        }
        if (o.verdict == ops::Verdict::NoCard) noCardSinceLastRun_ = true;
        sameCard = step.newCard && o.verdict == ops::Verdict::Ok && o.cardId == lastRunCard_ &&
                   !noCardSinceLastRun_;
        if (sameCard && !toldSameCard) {
            err_ << "kamplo-ic: card " << o.cardId
                 << " was tested by the last run; waiting for another card" << std::endl;
            toldSameCard = true;
        }
        if (o.verdict != ops::Verdict::NoCard && !sameCard) break;
        if (step.waitSeconds > 0 && waited() >= step.waitSeconds * 1000L) break;
        if (!PauseUnlessStopped(CardPollMs)) break;
    }
    if (sameCard) {
        // The card still there is not the one asked for.
        o = ops::Outcome{};
        o.verdict = ops::Verdict::NoCard;
        lines.clear();
    }
    // A stop while no card was there ends the wait, however the last poll was answered.
    const bool stopped = StopRequested() && o.verdict != ops::Verdict::Ok;
    if (stopped) o.verdict = ops::Verdict::Cancelled;
    StartRunClock();
    for (const std::string& line : lines)
        Line(r, line);
    if (o.verdict == ops::Verdict::Ok) {
        Line(r, "Card at the reader after " + Seconds(waited()));
        r.fields.push_back({"waitedMs", std::to_string(waited())});
    } else if (stopped) {
        err_ << "kamplo-ic: stopped by the operator while waiting for a "
             << (step.newCard ? "new card" : "card") << " (" << Seconds(waited()) << ")\n";
    } else if (o.verdict == ops::Verdict::NoCard) {
        err_ << "kamplo-ic: no " << (step.newCard ? "new card" : "card") << " within "
             << step.waitSeconds << " s\n";
    }
    return o;
}

void StepRunner::AddStatus(StepReport& r, const ops::Outcome& o) {
    if (o.verdict != ops::Verdict::ReaderStatus) return;
    r.fields.push_back({"status", o.readerStatus});
    const std::string meaning = StatusMeaning(o.readerStatus);
    if (!meaning.empty()) r.fields.push_back({"statusMeaning", meaning});
}

void StepRunner::Conclude(StepReport& r, const ops::Outcome& o) {
    const VerdictReport v = ReportOf(o.verdict);
    r.exitStatus = v.exitStatus;
    r.outcome = o.verdict == ops::Verdict::NoReply ? ReplyFaultName(o.replyFault) : v.outcome;
    const std::string reason = FailureReason(target_.address, o);
    const bool aboutTheReply =
        o.verdict == ops::Verdict::NoReply || o.verdict == ops::Verdict::ReaderStatus;
    if (!reason.empty())
        err_ << "kamplo-ic: " << (aboutTheReply ? r.step + ": " : "") << reason << "\n";
    if (o.verdict == ops::Verdict::TimedOut)
        err_ << "kamplo-ic: gave up after " << options_.timeoutSeconds
             << " s (--timeout): the reader kept the exchange going\n";
    if (!o.serialNumber.empty()) r.fields.push_back({"serialNumber", o.serialNumber});
    if (o.hasVersion) r.fields.push_back({"version", o.version});
    if (!o.cardId.empty()) r.fields.push_back({"cardId", o.cardId});
}

StepReport StepRunner::RunStep(const Step& step) {
    StepReport r;
    r.step = StepName(step.kind);
    const auto start = std::chrono::steady_clock::now();
    const ops::LineSink log = [this, &r](const std::string& line) { Line(r, line); };
    // Asking again is harmless where nothing was written, or a write never went out.
    const auto always = [](const ops::Outcome&) { return true; };
    const auto unsent = [](const ops::Outcome& o) {
        return o.verdict == ops::Verdict::PortNotOpen;
    };
    switch (step.kind) {
    case Step::Kind::Link: {
        const ops::Outcome o = Patiently(
            r, [&] { return ops::Link(target_, log); }, always);
        ops::ReportLinkFailure(o, log);
        Conclude(r, o);
        break;
    }
    case Step::Kind::Card: {
        const ops::Outcome o = step.waitSeconds >= 0
                                   ? WaitForCard(step, r)
                                   : Patiently(
                                         r, [&] { return ops::Card(target_, log); }, always);
        cardId_ = o.cardId;
        Conclude(r, o);
        break;
    }
    case Step::Kind::Read: {
        const ops::Outcome o = Patiently(
            r, [&] { return ops::Read(target_, cardId_, step.first, step.blocks, log); }, always);
        Conclude(r, o);
        if (o.verdict == ops::Verdict::Ok) r.fields.push_back({"blockData", o.blockData});
        AddStatus(r, o);
        break;
    }
    case Step::Kind::Write: {
        const ops::Outcome o = Patiently(
            r,
            [&] { return ops::Write(target_, cardId_, step.first, step.blocks, step.data, log); },
            unsent);
        Conclude(r, o);
        AddStatus(r, o);
        break;
    }
    case Step::Kind::Test: {
        // The original data goes out at once in every mode, before anything is written.
        const ops::LineSink keep = [this](const std::string& line) {
            if (options_.json || options_.quiet)
                err_ << "kamplo-ic: " << line << std::endl;
            else if (oneLineARun_)
                Print(line);
        };
        const ops::TestOutcome o = Patiently(
            r, [&] { return ops::TestBlocks(target_, step.first, step.blocks, log, keep); },
            [](const ops::TestOutcome& t) { return t.cardState.empty() && !t.cardChanged; });
        r.cardState = o.cardState;
        Conclude(r, o);
        if (!o.original.empty()) r.fields.push_back({"original", o.original});
        if (!o.pattern.empty()) r.fields.push_back({"pattern", o.pattern});
        AddStatus(r, o);
        if (o.cardChanged) {
            r.exitStatus = ExitCardChanged;
            r.outcome = "card-changed";
        }
        break;
    }
    }
    r.notes = frames_->TakeNotes();
    r.elapsedUs = MicrosecondsSince(start);
    r.elapsedMs = static_cast<long>(r.elapsedUs / 1000);
    for (const auto& [name, value] : r.fields) {
        if (name == "serialNumber") readerSerial_ = value;
        if (name == "version") readerVersion_ = value; // a step's "version" is the reader's
    }
    return r;
}

nlohmann::ordered_json StepRunner::ToJson(const StepReport& r) {
    nlohmann::ordered_json fields = nlohmann::ordered_json::object();
    for (const auto& [name, value] : r.fields)
        fields[name] = value;
    nlohmann::ordered_json step = {
        {"step", r.step},           {"outcome", r.outcome},     {"exitStatus", r.exitStatus},
        {"elapsedMs", r.elapsedMs}, {"elapsedUs", r.elapsedUs}, {"fields", fields},
        {"lines", r.lines}};
    if (!r.notes.empty()) step["notes"] = r.notes;
    if (r.deviceWaitMs > 0) step["deviceWaitMs"] = r.deviceWaitMs;
    return step;
}

void StepRunner::Emit(const StepReport& r) {
    if (!options_.json || options_.quiet) return; // the lines went out as they came
    Print(JsonLine(ToJson(r)));
}

nlohmann::ordered_json StepRunner::RecordOf(const std::vector<StepReport>& reports, int status,
                                            long run, uint64_t startUnixMs, long long elapsedUs) {
    records::RunFacts f;
    f.runId = records::NewRunId(startUnixMs);
    f.run = run;
    // What the run's port and station are does not change from run to run: looked up once
    // (finding where a COM port leads reads the system's device tree).
    if (station_.empty()) {
        station_ = options_.station.empty() ? platform::HostName() : options_.station;
        device_ = options_.deviceGiven ? options_.device
                                       : platform::WhereComPortLeads(options_.port).where;
    }
    f.station = station_;
    f.operatorName = options_.operatorName;
    f.version = KAMPLO_VERSION;
    f.startMs = startUnixMs;
    f.endMs = startUnixMs + static_cast<uint64_t>(elapsedUs / 1000);
    f.comPort = options_.deviceGiven ? 0 : options_.port;
    f.device = device_;
    f.readerSerial = readerSerial_;
    f.readerVersion = readerVersion_;
    f.cardId = CardOfRun(reports);
    const StepReport* last = reports.empty() ? nullptr : &reports.back();
    f.outcome = status == ExitOk                     ? "ok"
                : status == ExitInterrupted || !last ? "interrupted"
                                                     : last->outcome;
    f.exitStatus = status;
    f.elapsedUs = elapsedUs;
    f.deviceWaitMs = deviceWaitMs_;
    nlohmann::ordered_json steps = nlohmann::ordered_json::array();
    for (const StepReport& r : reports) {
        steps.push_back(ToJson(r));
        for (const auto& [name, value] : r.fields)
            if (name == "waitedMs") f.cardWaitMs = std::atol(value.c_str());
        // A test's last line says what the card holds.
        if (r.step == "test" && !r.lines.empty()) {
            f.restore = r.lines.back();
            f.cardChanged = r.exitStatus == ExitCardChanged;
        }
    }
    return records::RunRecord(f, steps);
}

void StepRunner::Keep(const nlohmann::ordered_json& record) {
    if (journal_.empty()) return;
    std::string error, note;
    if (!records::AppendRecord(journal_, record, error, note)) {
        if (recordsLost_++ == 0)
            err_ << "kamplo-ic: the record of run " << record.value("run", 0L)
                 << " was not kept: " << error << std::endl;
        return;
    }
    if (!note.empty()) err_ << "kamplo-ic: " << note << std::endl;
    Forward();
}

void StepRunner::Forward() {
    if (!plant_) return;
    const uint64_t now = platform::MonotonicMilliseconds();
    if (now < nextPlantAttemptMs_) return;
    const records::ForwardReport report = records::ForwardWaiting(journal_, *plant_);
    if (!report.reached) {
        plantRetryMs_ =
            plantRetryMs_ == 0 ? 1000 : std::min(plantRetryMs_ * 2, PlantRetryLongestMs);
        nextPlantAttemptMs_ = platform::MonotonicMilliseconds() + plantRetryMs_;
        if (!plantDownSaid_)
            err_ << "kamplo-ic: the plant database " << records::WithoutSecrets(options_.recordTo)
                 << " took no record: " << report.error << "; " << report.waiting << " wait in "
                 << journal_ << " and go with later runs or `kamplo-ic records --send`"
                 << std::endl;
        plantDownSaid_ = true;
        return;
    }
    if (report.refused)
        err_ << "kamplo-ic: the plant database refused a record (kept in the journal): "
             << report.refusal << std::endl;
    if (plantDownSaid_)
        err_ << "kamplo-ic: the plant database is back: " << report.sent
             << " records that waited were sent" << std::endl;
    plantDownSaid_ = false;
    plantRetryMs_ = 0;
}

} // namespace cli
