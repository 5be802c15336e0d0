// A plan file: its bytes read (bounded, stoppable), its text checked for what TOML or its
// parser can't take, parsed, and its table handed to the plan reader (PlanReader.h).
#include "Plan.h"
#include "PlanNesting.h"
#include "PlanReader.h"

#include "platform/Digest.h"
#include "platform/ReadableFile.h"

#include <algorithm>

namespace station {
namespace {

// Turns a plan's path or text into a Plan, in stages that each end at their first failure with
// `error` set. ReadPlanText bounds the bytes, then ParsePlan scans the text for control characters
// and depth, parses it as TOML and hands the table to PlanReader. Both scans come before
// toml::parse, so the parser gets no text they refuse. Prompts and Writes answer from the steps of
// a plan already filled.
constexpr size_t LargestPlanBytes = 1 << 20;

// TOML takes no control character but a tab and a line end (CR LF or LF). Said with its place
// before the parser sees the text.
bool NoControlCharacters(std::string_view text, size_t& line, size_t& column, std::string& what) {
    line = 1;
    size_t lineStart = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // Unsigned, or a UTF-8 byte of 0x80 and up could be negative and count as below 0x20.
        const auto c = static_cast<unsigned char>(text[i]);
        // A CR ends a line only with its LF right after; a lone one, even as the last byte, is
        // refused as 0x0D.
        const bool lineEnd = c == '\n' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n');
        if ((c < 0x20 && c != '\t' && !lineEnd) || c == 0x7F) {
            static const char* const Hex = "0123456789ABCDEF";
            // Counted in bytes from 1: a fault at the start of a line is in column 1.
            column = i - lineStart + 1;
            what = std::string("a control character (byte 0x") + Hex[c >> 4] + Hex[c & 15] + ")";
            return false;
        }
        if (c == '\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    return true;
}

} // namespace

// The pointers lead into `steps`, so they hold only while the plan lives and that vector isn't
// changed. Prompts in setup or cleanup are not looked for.
std::vector<const Prompt*> Plan::Prompts(bool onceOnly) const {
    std::vector<const Prompt*> prompts;
    for (const Step& step : steps)
        if (step.kind == Step::Kind::Prompt && (!onceOnly || step.prompt.once))
            prompts.push_back(&step.prompt);
    return prompts;
}

bool Plan::Writes() const {
    const auto writes = [](const std::vector<Step>& part) {
        return std::any_of(part.begin(), part.end(), [](const Step& s) {
            return s.kind == Step::Kind::Write || s.kind == Step::Kind::Test;
        });
    };
    return writes(steps) || writes(setup) || writes(cleanup);
}

bool ParsePlan(std::string_view text, const std::string& path, Plan& plan, std::string& error) {
    // Nothing of an earlier read stays in `plan`. After a failure it can still hold the path, the
    // digest and whatever was read before the fault.
    plan = Plan{};
    plan.file = path;
    // Taken from the text as given, before parsing, so a changed comment or line end changes the
    // digest too.
    plan.stamp.sha256 = platform::Sha256Hex(text);
    // `error` first receives only what is wrong; the next line puts the place before it.
    if (size_t line = 0, column = 0; !NoControlCharacters(text, line, column, error)) {
        error = path + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + error;
        return false;
    }
    if (size_t line = 0, column = 0; !NestingWithin(text, DeepestPlanNesting, line, column)) {
        error = path + ":" + std::to_string(line) + ":" + std::to_string(column) +
                ": nested more than " + std::to_string(DeepestPlanNesting) +
                " deep (each list, inline table and part of a dotted key or a table's name is "
                "a level): a plan needs 5 at most";
        return false;
    }
    const toml::parse_result parsed = toml::parse(text, std::string_view(path));
    if (!parsed) {
        const toml::parse_error& e = parsed.error();
        // One line, as each of the reader's faults is: the parser quotes the character it saw,
        // a line break too.
        const std::string what = planfile::OneLineText(e.description());
        error = path + ":" + std::to_string(e.source().begin.line) + ":" +
                std::to_string(e.source().begin.column) + ": " + what;
        return false;
    }
    PlanReader reader(path, plan);
    if (!reader.Read(parsed.table())) {
        error = reader.Error();
        return false;
    }
    return true;
}

bool ReadPlanText(const std::string& path, std::string& text, std::string& error,
                  platform::StopFlag stop) {
    bool tooLarge = false;
    const platform::ReadableFile::Opening opened =
        platform::ReadSmallFile(path, LargestPlanBytes, text, tooLarge, stop);
    if (opened.status == platform::ReadableFile::Status::Opened) return true;
    // A stop and a path that is no file are told first; of the rest, `tooLarge` tells a size
    // refusal from a failed read.
    if (opened.status == platform::ReadableFile::Status::Stopped)
        error = "the plan " + path + " was being read; stopped";
    else if (opened.status == platform::ReadableFile::Status::NotAFile)
        error = platform::NotAFileText(path, opened.kind);
    else if (tooLarge)
        error = path + ": a plan larger than 1 MB; is it the plan?";
    else
        error = path + ": cannot be read (" + opened.why + ")";
    return false;
}

bool LoadPlan(const std::string& path, Plan& plan, std::string& error, platform::StopFlag stop) {
    std::string text;
    // A failed read ends here, so ParsePlan can't replace its error or touch `plan`.
    return ReadPlanText(path, text, error, stop) && ParsePlan(text, path, plan, error);
}

} // namespace station
