#include "Steps.h"

#include "link/LogLines.h"
#include "link/ReaderLink.h"
#include "platform/Pause.h"

#include <chrono>
#include <cstdio>

namespace cli {
namespace {

const char* const SerialSettings = "115200,n,8,1";
constexpr uint32_t SettleMs = 50; // after opening, as the window does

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

// Every hexadecimal digit turned to its complement: a pattern that differs in every bit.
std::string Complement(const std::string& hex) {
    const char* digits = "0123456789ABCDEF";
    std::string out = hex;
    for (char& c : out) {
        const char* at = std::char_traits<char>::find(digits, 16, c);
        if (at) c = digits[15 - (at - digits)];
    }
    return out;
}

} // namespace

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            char u[8];
            std::snprintf(u, sizeof u, "\\u%04x", c);
            out += u;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

StepRunner::StepRunner(const CliOptions& options, std::ostream& out, std::ostream& err)
    : options_(options), out_(out), err_(err) {}

int StepRunner::Run() {
    for (const Step& step : options_.steps) {
        StepReport report = RunStep(step);
        Emit(report);
        if (report.exitStatus != ExitOk) return report.exitStatus;
    }
    return ExitOk;
}

StepReport StepRunner::RunStep(const Step& step) {
    StepReport r;
    r.step = StepName(step.kind);
    r.outcome = "ok";
    const auto start = std::chrono::steady_clock::now();
    switch (step.kind) {
    case Step::Kind::Link:
        Link(r);
        break;
    case Step::Kind::Card:
        Card(r);
        break;
    case Step::Kind::Read:
        Read(r, step, nullptr);
        break;
    case Step::Kind::Write:
        Write(r, step, step.data);
        break;
    case Step::Kind::Test:
        Test(r, step);
        break;
    }
    r.elapsedMs = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now() - start)
                                        .count());
    return r;
}

void StepRunner::Fail(StepReport& r, int status, const std::string& outcome) {
    r.exitStatus = status;
    r.outcome = outcome;
}

// A failed read or write: a reader that answered with another status, or none that answered.
void StepRunner::FailExchange(StepReport& r) {
    if (ReaderLink::LastReplyValid()) {
        r.fields.push_back({"status", ReaderLink::ReplyStatus()});
        Fail(r, ExitReaderStatus, "status");
    } else {
        Fail(r, ExitNoReply, "no-reply");
    }
}

bool StepRunner::Open(StepReport& r, bool isLink) {
    const bool byPath = !options_.device.empty();
    const bool open = byPath ? ReaderLink::OpenDevice(options_.device, SerialSettings)
                             : ReaderLink::OpenPort(options_.port, SerialSettings);
    if (!open) {
        r.lines.push_back(isLink   ? LogLines::Failed()
                          : byPath ? LogLines::OpenPortError(options_.device)
                                   : LogLines::OpenPortError(options_.port));
        err_ << "kamplo-ic: "
             << platform::ExplainOpenFailure(ReaderLink::DeviceName(),
                                             ReaderLink::LastOpenFailure())
             << "\n";
        Fail(r, ExitPortNotOpen, "port-not-open");
        return false;
    }
    platform::Pause(SettleMs);
    return true;
}

void StepRunner::Link(StepReport& r) {
    if (!Open(r, true)) return;
    const std::string port =
        options_.device.empty() ? std::to_string(options_.port) : options_.device;
    r.lines.push_back(LogLines::LinkAttempt(port));
    std::string serialNumber, version;
    if (!ReaderLink::ReadSerialNumber(serialNumber)) {
        r.lines.push_back(LogLines::Failed());
        Fail(r, ExitNoReply, "no-reply");
        return;
    }
    r.lines.push_back(LogLines::LinkOk(port));
    r.lines.push_back(LogLines::ReaderSerialNumber(serialNumber));
    r.fields.push_back({"serialNumber", serialNumber});
    if (ReaderLink::ReadVersion(version)) {
        r.lines.push_back(LogLines::ReaderVersion(version));
        r.fields.push_back({"version", version});
    }
}

void StepRunner::Card(StepReport& r) {
    if (!Open(r, false)) return;
    cardId_.clear();
    std::string id;
    switch (ReaderLink::ReadCardId(id)) {
    case ReaderLink::CardAnswer::Card:
        cardId_ = id;
        r.lines.push_back(LogLines::CardId(id));
        r.fields.push_back({"cardId", id});
        return;
    case ReaderLink::CardAnswer::NoCard:
        r.lines.push_back(LogLines::NoCard());
        Fail(r, ExitNoCard, "no-card");
        return;
    case ReaderLink::CardAnswer::NoReply:
        break;
    }
    r.lines.push_back(LogLines::Failed());
    Fail(r, ExitNoReply, "no-reply");
}

void StepRunner::Read(StepReport& r, const Step& s, std::string* data) {
    if (!Open(r, false)) return;
    std::string blockData;
    if (ReaderLink::ReadBlocks(cardId_, s.first, s.blocks, blockData)) {
        r.lines.push_back(LogLines::BlockData(blockData));
        r.fields.push_back({"blockData", blockData});
        if (data) *data = blockData;
        return;
    }
    r.lines.push_back(LogLines::Failed());
    FailExchange(r);
}

void StepRunner::Write(StepReport& r, const Step& s, const std::string& data) {
    const size_t length = ReaderLink::WriteBlocksRequest(cardId_, s.first, s.blocks, data).size();
    if (length > static_cast<size_t>(ReaderLink::LongestCommand)) {
        r.lines.push_back(LogLines::WriteFailed());
        err_ << "kamplo-ic: write data too long: the request would be " << length << " bytes, "
             << ReaderLink::LongestCommand << " at most\n";
        Fail(r, ExitUsage, "too-long");
        return;
    }
    if (!Open(r, false)) return;
    if (ReaderLink::WriteBlocks(cardId_, s.first, s.blocks, data)) {
        r.lines.push_back(LogLines::WriteData(data));
        return;
    }
    r.lines.push_back(LogLines::WriteFailed());
    FailExchange(r);
}

void StepRunner::Test(StepReport& r, const Step& s) {
    const std::string range = "blocks " + s.first + " +" + s.blocks;
    const std::string failure = TestSteps(r, s);
    r.lines.push_back(failure.empty() ? "PASS: " + range + ": written, read back and restored"
                                      : "FAIL: " + range + ": " + failure);
    // The reads inside the test each took block data; the report keeps original and pattern.
    std::vector<std::pair<std::string, std::string>> kept;
    for (auto& f : r.fields)
        if (f.first != "blockData") kept.push_back(f);
    r.fields = kept;
}

std::string StepRunner::TestSteps(StepReport& r, const Step& s) {
    Link(r);
    if (r.exitStatus != ExitOk) return "no link";
    Card(r);
    if (r.exitStatus != ExitOk) return "no card";
    std::string original, back, restored;
    Read(r, s, &original);
    if (r.exitStatus != ExitOk) return "read";
    const std::string pattern = Complement(original);
    r.fields.push_back({"original", original});
    r.fields.push_back({"pattern", pattern});
    Write(r, s, pattern);
    if (r.exitStatus != ExitOk) return "write";
    Read(r, s, &back);
    const int checkStatus = r.exitStatus;
    const std::string checkOutcome = r.outcome;

    // Whatever the check found, the card gets its original data back.
    r.exitStatus = ExitOk;
    Write(r, s, original);
    if (r.exitStatus == ExitOk) Read(r, s, &restored);
    const int restoreStatus = r.exitStatus;

    if (checkStatus != ExitOk) {
        Fail(r, checkStatus, checkOutcome);
        return "read back";
    }
    if (back != pattern) {
        Fail(r, ExitMismatch, "mismatch");
        return "read back " + back + ", wrote " + pattern;
    }
    if (restoreStatus != ExitOk || restored != original) {
        Fail(r, restoreStatus != ExitOk ? restoreStatus : ExitMismatch, "mismatch");
        return "original data not restored (" + original + ")";
    }
    return {};
}

void StepRunner::Emit(const StepReport& r) {
    if (!options_.json) {
        for (const std::string& line : r.lines)
            out_ << line << "\n";
        out_.flush();
        return;
    }
    out_ << "{\"step\":" << JsonString(r.step) << ",\"outcome\":" << JsonString(r.outcome)
         << ",\"exitStatus\":" << r.exitStatus << ",\"elapsedMs\":" << r.elapsedMs
         << ",\"fields\":{";
    for (size_t i = 0; i < r.fields.size(); ++i)
        out_ << (i ? "," : "") << JsonString(r.fields[i].first) << ":"
             << JsonString(r.fields[i].second);
    out_ << "},\"lines\":[";
    for (size_t i = 0; i < r.lines.size(); ++i)
        out_ << (i ? "," : "") << JsonString(r.lines[i]);
    out_ << "]}\n";
    out_.flush();
}

} // namespace cli
