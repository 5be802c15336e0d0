#include "Steps.h"

#include "link/ReaderLink.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>

namespace cli {
namespace {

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

StepRunner::StepRunner(const CliOptions& options, std::ostream& out, std::ostream& err)
    : options_(options), out_(out), err_(err) {
    target_.address = options.deviceGiven ? platform::PortAddress::Device(options.device)
                                          : platform::PortAddress::Com(options.port);
    // The steps share one open port: it settles once, after it was really opened (again after
    // a device that went away was opened anew).
    target_.settle = ops::Settle::AfterOpening;
}

int StepRunner::Run() {
    for (const Step& step : options_.steps) {
        StepReport report = RunStep(step);
        Emit(report);
        if (report.exitStatus != ExitOk) return report.exitStatus;
        if (ReaderLink::CancelRequested()) return ExitInterrupted;
    }
    return ExitOk;
}

void StepRunner::Line(StepReport& r, const std::string& line) {
    r.lines.push_back(line);
    if (!options_.json) out_ << line << std::endl;
}

void StepRunner::Conclude(StepReport& r, const ops::Outcome& o) {
    const VerdictReport v = ReportOf(o.verdict);
    r.exitStatus = v.exitStatus;
    r.outcome = v.outcome;
    if (o.verdict == ops::Verdict::PortNotOpen)
        err_ << "kamplo-ic: " << platform::ExplainOpenFailure(target_.address, o.openError) << "\n";
    if (o.verdict == ops::Verdict::Refused) err_ << "kamplo-ic: not sent: " << o.refusal << "\n";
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
    switch (step.kind) {
    case Step::Kind::Link: {
        const ops::Outcome o = ops::Link(target_, log);
        ops::ReportLinkFailure(o, log);
        Conclude(r, o);
        break;
    }
    case Step::Kind::Card: {
        const ops::Outcome o = ops::Card(target_, log);
        cardId_ = o.cardId;
        Conclude(r, o);
        break;
    }
    case Step::Kind::Read: {
        const ops::Outcome o = ops::Read(target_, cardId_, step.first, step.blocks, log);
        Conclude(r, o);
        if (o.success) r.fields.push_back({"blockData", o.blockData});
        if (o.verdict == ops::Verdict::ReaderStatus) r.fields.push_back({"status", o.readerStatus});
        break;
    }
    case Step::Kind::Write: {
        const ops::Outcome o =
            ops::Write(target_, cardId_, step.first, step.blocks, step.data, log);
        Conclude(r, o);
        if (o.verdict == ops::Verdict::ReaderStatus) r.fields.push_back({"status", o.readerStatus});
        break;
    }
    case Step::Kind::Test: {
        const ops::TestOutcome o = ops::TestBlocks(target_, step.first, step.blocks, log);
        Conclude(r, o);
        if (!o.original.empty()) r.fields.push_back({"original", o.original});
        if (!o.pattern.empty()) r.fields.push_back({"pattern", o.pattern});
        if (o.verdict == ops::Verdict::ReaderStatus) r.fields.push_back({"status", o.readerStatus});
        if (o.cardChanged) {
            r.exitStatus = ExitCardChanged;
            r.outcome = "card-changed";
        }
        break;
    }
    }
    r.elapsedMs = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now() - start)
                                        .count());
    return r;
}

void StepRunner::Emit(const StepReport& r) {
    if (!options_.json) return; // the lines went out as they came
    nlohmann::ordered_json fields = nlohmann::ordered_json::object();
    for (const auto& [name, value] : r.fields)
        fields[name] = value;
    const nlohmann::ordered_json step = {{"step", r.step},
                                         {"outcome", r.outcome},
                                         {"exitStatus", r.exitStatus},
                                         {"elapsedMs", r.elapsedMs},
                                         {"fields", fields},
                                         {"lines", r.lines}};
    // Texts are bytes from the reader and the command line: what is not UTF-8 is shown as
    // U+FFFD rather than making the output invalid JSON.
    out_ << step.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
         << std::endl;
}

} // namespace cli
