#include "Station.h"

#include "CommandLine.h"
#include "OutputSinks.h"

#include "ops/Waits.h"
#include "platform/Clock.h"
#include "platform/Host.h"
#include "platform/SerialDevices.h"
#include "records/Journal.h"
#include "records/JournalSink.h"
#include "records/PlantForwarder.h"
#include "records/RunId.h"

#include <algorithm>
#include <cstdio>
#include <map>

#ifndef KAMPLO_VERSION
#define KAMPLO_VERSION "0.0.0"
#endif

namespace cli {
namespace {

std::string Seconds(long milliseconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(milliseconds) / 1000.0);
    return text;
}

// How a run ended, in a word or three: "PASS", "INTERRUPTED", "FAIL card: no-card".
std::string RunVerdict(int status, bool cutShort, const StepReport& last) {
    if (status == ExitOk) return "PASS";
    if (cutShort) return "INTERRUPTED";
    return "FAIL " + last.record.step + ": " + records::OutcomeWord(last.record.outcome);
}

// The card the run's steps read last; empty when none did.
std::string CardOfRun(const std::vector<StepReport>& reports) {
    std::string card;
    for (const StepReport& r : reports)
        if (!r.record.cardId.empty()) card = r.record.cardId;
    return card;
}

} // namespace

Station::Station(const CliOptions& options, std::ostream& out, std::ostream& err,
                 const volatile std::sig_atomic_t* stop)
    : options_(options), err_(err), output_(out, err, options.colour, options.json) {
    if (!options.logFile.empty()) {
        log_ = std::make_unique<RunLog>(options.logFile);
        if (!log_->Ok()) {
            err_ << "kamplo-ic: cannot open the log file " << options.logFile << ": "
                 << log_->Error() << "\n";
            ready_ = false;
        }
    }
    oneLineARun_ = options.repeat != 1;
    frames_ = std::make_unique<FrameWatch>(options.trace ? &err : nullptr, log_.get());
    const auto line = [this](const std::string& text) {
        if (!options_.json && !oneLineARun_ && !options_.quiet)
            output_.Print(output_.Painted(text));
    };
    steps_ = std::make_unique<StepRunner>(
        options, err, stop, *frames_, line,
        [this](const char* kind, const std::string& text) { Said(kind, text); });
    steps_->onOriginal = [this](const std::string& text) {
        if (options_.json || options_.quiet)
            err_ << "kamplo-ic: " << text << std::endl;
        else if (oneLineARun_)
            output_.Print(text);
    };
    // The outputs, each a sink, in the order they take a record: the journal first (a result
    // shown is a run kept), the plant's database from the journal, then what is shown.
    const auto say = [this](const std::string& sentence) {
        err_ << "kamplo-ic: " << sentence << std::endl;
    };
    const std::string journal = !options.record              ? std::string()
                                : options.recordFile.empty() ? records::DefaultJournalPath()
                                                             : options.recordFile;
    if (!journal.empty()) sinks_.Add(std::make_unique<records::JournalSink>(journal, say));
    if (!journal.empty() && !options.recordTo.empty())
        sinks_.Add(std::make_unique<records::PlantForwarder>(
            options.recordTo, journal, say, [] { return ops::Microseconds() / 1000u; }));
    if (options.json && !options.quiet)
        sinks_.Add(std::make_unique<JsonLineSink>(output_, options.repeat == 1,
                                                  options.repeat != 1 || !journal.empty()));
    if (log_) sinks_.Add(std::make_unique<LogSink>(*log_, options.logFile, output_));
}

void Station::SayChoices() {
    const ops::Target& target = steps_->Target();
    err_ << "kamplo-ic: port " << PortChoiceText(options_) << "\n";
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

int Station::Run() {
    if (options_.verbose) SayChoices();
    int status = ExitOk;
    if (oneLineARun_) {
        status = RunLoop();
    } else {
        const uint64_t startUnixMs = platform::UnixMilliseconds();
        const uint64_t start = ops::Microseconds();
        std::vector<StepReport> reports;
        status = RunSteps(reports);
        const bool cutShort =
            steps_->StopRequested() && status != ExitOk && status != ExitCardChanged;
        if (!reports.empty() && !sinks_.Empty()) {
            sinks_.RunDone(RecordOf(reports, cutShort ? ExitInterrupted : status, 1, startUnixMs,
                                    ops::Microseconds() - start));
            // The steps' lines went out as they came; the run's result comes once its record
            // is in the journal, so that a result seen is a run kept.
            if (options_.record && !options_.quiet && !options_.json)
                output_.Print(output_.Painted(RunVerdict(status, cutShort, reports.back())));
        }
        // --quiet: the verdict alone, with what a test left on the card when it may be changed.
        if (options_.quiet && !options_.json && !reports.empty()) {
            output_.Print(output_.Painted(RunVerdict(status, cutShort, reports.back())));
            if (!reports.back().cardState.empty() && status != ExitOk)
                output_.Print(reports.back().cardState);
        }
    }
    sinks_.Finish();
    // A lost record and lost output are failures of their own; only a card left changed says
    // more.
    if (status == ExitCardChanged) return status;
    const records::SinkTrouble trouble = sinks_.Trouble();
    if (trouble == records::SinkTrouble::RecordLost) return ExitRecordLost;
    return output_.Lost() || trouble == records::SinkTrouble::OutputLost ? ExitOutputLost : status;
}

int Station::RunSteps(std::vector<StepReport>& reports) {
    steps_->StartRun();
    int status = ExitOk;
    for (const Step& step : options_.steps) {
        reports.push_back(steps_->Run(step));
        sinks_.StepDone(reports.back().record);
        status = reports.back().record.exitStatus;
        if (status == ExitOk && steps_->StopRequested()) status = ExitInterrupted;
        if (status != ExitOk) break;
    }
    steps_->RunEnded(CardOfRun(reports));
    return status;
}

// The station loop: the steps again and again, one line (or JSON record) a run, then a summary
// of the runs that passed, those that failed by reason, and those a stop cut short. A run that
// leaves a card changed stops the loop: the next run would take what it left as the original.
// The exit status is the most severe any run had, a changed card above every other.
int Station::RunLoop() {
    long runs = 0, passed = 0, interrupted = 0;
    int status = ExitOk;
    std::map<std::string, long> failedBy;
    std::string stoppedBecause;
    while ((options_.repeat == 0 || runs < options_.repeat) && !steps_->StopRequested()) {
        ++runs;
        const uint64_t startUnixMs = platform::UnixMilliseconds();
        const uint64_t start = ops::Microseconds();
        std::vector<StepReport> reports;
        int runStatus = RunSteps(reports);
        const uint64_t us = ops::Microseconds() - start;
        const StepReport& last = reports.back();
        // A run a stop cut short did not fail: the operator ended it.
        const bool cutShort =
            steps_->StopRequested() && runStatus != ExitCardChanged && runStatus != ExitOk;
        if (cutShort) runStatus = ExitInterrupted;
        if (runStatus == ExitOk) {
            ++passed;
        } else if (cutShort) {
            ++interrupted;
        } else {
            ++failedBy[last.record.step + ": " + records::OutcomeWord(last.record.outcome)];
            status = runStatus == ExitCardChanged || status == ExitCardChanged
                         ? ExitCardChanged
                         : std::max(status, runStatus);
        }
        std::string text = "run " + std::to_string(runs) + ": " +
                           RunVerdict(runStatus, cutShort, last) + " (" +
                           std::to_string(us / 1000) + " ms)";
        std::string cards;
        std::optional<long> cardWaitMs;
        for (const StepReport& r : reports) {
            if (!r.record.cardId.empty() && cards.find(r.record.cardId) == std::string::npos)
                cards += " card " + r.record.cardId;
            if (r.record.cardWaitMs) cardWaitMs = r.record.cardWaitMs;
        }
        text += cards;
        if (cardWaitMs) text += ", came after " + Seconds(*cardWaitMs);
        if (steps_->DeviceWaitMs() > 0)
            text += ", waited " + Seconds(steps_->DeviceWaitMs()) + " for the device";
        // To the sinks (the journal first) before the result is shown: a result seen is a run
        // kept.
        if (!sinks_.Empty()) sinks_.RunDone(RecordOf(reports, runStatus, runs, startUnixMs, us));
        Said("run", text);
        if (!options_.quiet && !options_.json) output_.Print(output_.Painted(text));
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
    Said("summary", summary);
    if (options_.json)
        err_ << summary << std::endl;
    else
        output_.Print(summary);
    return steps_->StopRequested() && status == ExitOk ? ExitInterrupted : status;
}

records::RunRecord Station::RecordOf(const std::vector<StepReport>& reports, int status, long run,
                                     uint64_t startUnixMs, uint64_t elapsedUs) {
    records::RunRecord r;
    r.runId = records::NewRunId(startUnixMs);
    r.run = run;
    // What the run's port and station are does not change from run to run: looked up once
    // (finding where a COM port leads reads the system's device tree).
    if (station_.empty()) {
        station_ = options_.station.empty() ? platform::HostName() : options_.station;
        device_ = options_.deviceGiven ? options_.device
                                       : platform::WhereComPortLeads(options_.port).where;
    }
    r.station = station_;
    r.operatorName = options_.operatorName;
    r.version = KAMPLO_VERSION;
    r.start = records::IsoUtc(startUnixMs);
    r.end = records::IsoUtc(startUnixMs + elapsedUs / 1000u);
    r.comPort = options_.deviceGiven ? 0 : options_.port;
    r.device = device_;
    r.readerSerial = steps_->ReaderSerial();
    r.readerVersion = steps_->ReaderVersion();
    r.cardId = CardOfRun(reports);
    r.outcome = status == ExitOk                               ? records::Outcome::Ok
                : status == ExitInterrupted || reports.empty() ? records::Outcome::Interrupted
                                                               : reports.back().record.outcome;
    r.exitStatus = status;
    r.elapsedUs = static_cast<long long>(elapsedUs);
    r.deviceWaitMs = steps_->DeviceWaitMs();
    for (const StepReport& s : reports) {
        r.steps.push_back(s.record);
        if (s.record.cardWaitMs) r.cardWaitMs = s.record.cardWaitMs;
        // A test's last line says what the card holds.
        if (s.record.step == "test" && !s.record.lines.empty()) {
            r.restore = s.record.lines.back();
            r.cardChanged = s.record.exitStatus == ExitCardChanged;
        }
    }
    return r;
}

} // namespace cli
