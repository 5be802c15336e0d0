#include "Steps.h"

#include "JsonLine.h"
#include "Wording.h"

#include "platform/Clock.h"
#include "platform/Pause.h"

#include <algorithm>
#include <map>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace cli {
namespace {

// How often card --wait asks.
constexpr uint32_t CardPollMs = 200;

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
}

int StepRunner::Run() {
    std::vector<StepReport> reports;
    const int status = options_.repeat != 1 ? RunStation() : RunSteps(reports, true);
    if (log_ && !log_->Ok() && !outputLost_) OutputFailed(options_.logFile, log_->Error());
    // Lost output is a failure of its own; only a card left changed says more.
    return outputLost_ && status != ExitCardChanged ? ExitOutputLost : status;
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
    target_.control.deadline.reset();
    if (options_.timeoutSeconds > 0)
        target_.control.deadline =
            ReaderLink::DeadlineIn(static_cast<uint32_t>(options_.timeoutSeconds) * 1000u);
    cardId_.clear();
    for (const Step& step : options_.steps) {
        reports.push_back(RunStep(step));
        if (emit) Emit(reports.back());
        if (reports.back().exitStatus != ExitOk) return reports.back().exitStatus;
        if (StopRequested()) return ExitInterrupted;
    }
    return ExitOk;
}

// The station loop: the steps again and again, one line (or JSON record) a run, then a summary
// of the runs that passed, those that failed by reason, and those a stop cut short. A run that
// leaves a card changed stops the loop: the next run would take what it left as the original.
// The exit status is the most severe any run had, a changed card above every other.
int StepRunner::RunStation() {
    quiet_ = true;
    long runs = 0, passed = 0, interrupted = 0;
    int status = ExitOk;
    std::map<std::string, long> failedBy;
    std::string stoppedBecause;
    while ((options_.repeat == 0 || runs < options_.repeat) && !StopRequested()) {
        ++runs;
        const uint64_t start = platform::MonotonicMilliseconds();
        std::vector<StepReport> reports;
        int runStatus = RunSteps(reports, false);
        const long ms = MsSince(start);
        const StepReport& last = reports.back();
        // A run a stop cut short did not fail: the operator ended it.
        const bool cutShort =
            StopRequested() && runStatus != ExitCardChanged && runStatus != ExitOk;
        if (cutShort) runStatus = ExitInterrupted;
        std::string verdict;
        if (runStatus == ExitOk) {
            ++passed;
            verdict = "PASS";
        } else if (cutShort) {
            ++interrupted;
            verdict = "INTERRUPTED";
        } else {
            ++failedBy[last.step + ": " + last.outcome];
            verdict = "FAIL " + last.step + ": " + last.outcome;
            status = runStatus == ExitCardChanged || status == ExitCardChanged
                         ? ExitCardChanged
                         : std::max(status, runStatus);
        }
        std::string text =
            "run " + std::to_string(runs) + ": " + verdict + " (" + std::to_string(ms) + " ms)";
        for (const StepReport& r : reports)
            for (const auto& [name, value] : r.fields)
                if (name == "cardId") text += " card " + value;
        Log("run", text);
        if (!options_.json) {
            Print(text);
        } else {
            nlohmann::ordered_json steps = nlohmann::ordered_json::array();
            for (const StepReport& r : reports)
                steps.push_back(ToJson(r));
            const nlohmann::ordered_json record = {
                {"run", runs},
                {"outcome", runStatus == ExitOk ? "ok" : last.outcome},
                {"exitStatus", runStatus},
                {"elapsedMs", ms},
                {"steps", steps}};
            Print(JsonLine(record));
        }
        if (runStatus == ExitCardChanged) {
            std::string card;
            for (const StepReport& r : reports)
                for (const auto& [name, value] : r.fields)
                    if (name == "cardId") card = value;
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
    if (!options_.json && !quiet_) Print(line);
}

ops::Outcome StepRunner::WaitForCard(const Step& step, StepReport& r) {
    const uint64_t start = platform::MonotonicMilliseconds();
    const auto waited = [&start] { return MsSince(start); };
    // Only the last answer's lines are the step's: a "No Card" a poll would say nothing new.
    std::vector<std::string> lines;
    const ops::LineSink keep = [&lines](const std::string& line) { lines.push_back(line); };
    ops::Outcome o;
    for (;;) {
        lines.clear();
        o = ops::Card(target_, keep);
        if (o.verdict != ops::Verdict::NoCard || StopRequested()) break;
        if (step.waitSeconds > 0 && waited() >= step.waitSeconds * 1000L) break;
        platform::Pause(CardPollMs);
    }
    for (const std::string& line : lines)
        Line(r, line);
    if (o.verdict == ops::Verdict::Ok) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.1f", waited() / 1000.0);
        Line(r, std::string("Card at the reader after ") + seconds + " s");
        r.fields.push_back({"waitedMs", std::to_string(waited())});
    } else if (o.verdict == ops::Verdict::NoCard) {
        err_ << "kamplo-ic: no card within " << step.waitSeconds << " s\n";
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
    const uint64_t start = platform::MonotonicMilliseconds();
    const ops::LineSink log = [this, &r](const std::string& line) { Line(r, line); };
    switch (step.kind) {
    case Step::Kind::Link: {
        const ops::Outcome o = ops::Link(target_, log);
        ops::ReportLinkFailure(o, log);
        Conclude(r, o);
        break;
    }
    case Step::Kind::Card: {
        const ops::Outcome o =
            step.waitSeconds >= 0 ? WaitForCard(step, r) : ops::Card(target_, log);
        cardId_ = o.cardId;
        Conclude(r, o);
        break;
    }
    case Step::Kind::Read: {
        const ops::Outcome o = ops::Read(target_, cardId_, step.first, step.blocks, log);
        Conclude(r, o);
        if (o.verdict == ops::Verdict::Ok) r.fields.push_back({"blockData", o.blockData});
        AddStatus(r, o);
        break;
    }
    case Step::Kind::Write: {
        const ops::Outcome o =
            ops::Write(target_, cardId_, step.first, step.blocks, step.data, log);
        Conclude(r, o);
        AddStatus(r, o);
        break;
    }
    case Step::Kind::Test: {
        // The original data goes out at once in every mode, before anything is written.
        const ops::LineSink keep = [this](const std::string& line) {
            if (options_.json)
                err_ << "kamplo-ic: " << line << std::endl;
            else if (quiet_)
                Print(line);
        };
        const ops::TestOutcome o = ops::TestBlocks(target_, step.first, step.blocks, log, keep);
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
    r.elapsedMs = MsSince(start);
    return r;
}

nlohmann::ordered_json StepRunner::ToJson(const StepReport& r) {
    nlohmann::ordered_json fields = nlohmann::ordered_json::object();
    for (const auto& [name, value] : r.fields)
        fields[name] = value;
    nlohmann::ordered_json step = {
        {"step", r.step},           {"outcome", r.outcome}, {"exitStatus", r.exitStatus},
        {"elapsedMs", r.elapsedMs}, {"fields", fields},     {"lines", r.lines}};
    if (!r.notes.empty()) step["notes"] = r.notes;
    return step;
}

void StepRunner::Emit(const StepReport& r) {
    if (!options_.json) return; // the lines went out as they came
    Print(JsonLine(ToJson(r)));
}

} // namespace cli
