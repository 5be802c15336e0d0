// The pages' examples show what the tool prints: each run line in a code block of the README or
// of a page under docs/, read back into its facts, is what the station's own formatter makes of
// those facts, so a change of the line's format can't leave the pages showing an older one. Each
// whole plan a page shows is one the tool reads, and what a page shows of `plan check` is what
// the tool says of the plan before it.
#include "cli/PlanWords.h"
#include "cli/RunLine.h"
#include "station/Plan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct ExampleLine {
    std::string where; // "docs/plans.md:98"
    std::string text;
};

struct CodeBlock {
    std::string page; // "docs/plans.md"
    int firstLine;    // the line after the fence
    std::string kind; // what follows the fence: "toml", "" for text
    std::string text;
    std::string Where(int line = 0) const { return page + ":" + std::to_string(firstLine + line); }
};

std::vector<CodeBlock> CodeBlocksOf(const fs::path& page) {
    std::vector<CodeBlock> blocks;
    std::ifstream in(page);
    std::string line;
    bool inCode = false;
    for (int number = 1; std::getline(in, line); ++number) {
        if (line.rfind("```", 0) == 0) {
            inCode = !inCode;
            if (inCode)
                blocks.push_back({fs::relative(page, KAMPLO_SOURCE_DIR).string(),
                                  number + 1,
                                  line.substr(3),
                                  {}});
            continue;
        }
        if (inCode) blocks.back().text += line + "\n";
    }
    return blocks;
}

// The lines of the pages' code blocks that begin as a run line does.
std::vector<ExampleLine> RunLinesOfThePages() {
    std::vector<fs::path> pages = {fs::path(KAMPLO_SOURCE_DIR) / "README.md"};
    for (const auto& entry : fs::directory_iterator(fs::path(KAMPLO_SOURCE_DIR) / "docs"))
        if (entry.path().extension() == ".md") pages.push_back(entry.path());
    const std::regex runLine(R"(^(COM\d+ )?run \d+: .*)");
    std::vector<ExampleLine> lines;
    for (const fs::path& page : pages)
        for (const CodeBlock& block : CodeBlocksOf(page)) {
            std::istringstream in(block.text);
            std::string line;
            for (int number = 0; std::getline(in, line); ++number)
                if (std::regex_match(line, runLine)) lines.push_back({block.Where(number), line});
        }
    return lines;
}

long TenthsToMs(const std::string& seconds) {
    return std::lround(std::stod(seconds) * 1000);
}

// The facts a run line shows, read loosely: whatever the line's layout, the formatter must
// give the line back as it stands.
bool ReadFacts(const std::string& line, cli::RunLineFacts& facts) {
    static const std::regex shape(
        R"(^(?:(COM\d+) )?run (\d+): (.*?)(?:  card (\S+))?(?:  ([a-z][\w-]* [^ ,]+(?:, [a-z][\w-]* [^ ,]+)*))?(?:  (\d\d:\d\d:\d\d))?  (\d+) ms(?: \((.*)\))?$)");
    std::smatch m;
    if (!std::regex_match(line, m, shape)) return false;
    facts.reader = m[1];
    facts.run = std::stol(m[2]);
    facts.verdict = m[3];
    facts.cardId = m[4];
    facts.entered = m[5];
    facts.timeOfDay = m[6];
    facts.testUs = std::stoll(m[7]) * 1000;
    const std::string waits = m[8];
    static const std::regex card(R"(card after (\d+\.\d) s)"),
        device(R"((\d+\.\d) s waiting for the device)");
    std::smatch w;
    if (std::regex_search(waits, w, card)) facts.cardWaitMs = TenthsToMs(w[1]);
    if (std::regex_search(waits, w, device)) facts.deviceWaitMs = TenthsToMs(w[1]);
    static const std::regex tries(R"([a-z]+ after \d+ tries(?:, [a-z]+ after \d+ tries)*$)");
    if (std::regex_search(waits, w, tries)) facts.tries = w[0];
    return true;
}

TEST(DocExamples, RunLinesAreTheToolsOwn) {
    const std::vector<ExampleLine> lines = RunLinesOfThePages();
    ASSERT_FALSE(lines.empty()) << "no run line found in the pages' code blocks";
    for (const ExampleLine& example : lines) {
        cli::RunLineFacts facts;
        ASSERT_TRUE(ReadFacts(example.text, facts))
            << example.where << ": not a run line the tool prints:\n"
            << example.text;
        EXPECT_EQ(cli::RunLine(facts), example.text) << example.where;
    }
}

// A page's TOML block that names a plan and its revision is a whole plan: the tool reads it.
// A text block after it whose lines begin as `plan check`'s say a step ("1. ", "set-up 1. ")
// is what `plan check` says of it, line for line.
TEST(DocExamples, PlansAndWhatPlanCheckSaysOfThemAreTheToolsOwn) {
    const std::regex wholePlan(R"((^|\n)name = .*\nrevision = )");
    const std::regex planCheck(R"(^(set-up, |(set-up )?1\. ))");
    size_t plans = 0, checks = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(KAMPLO_SOURCE_DIR) / "docs")) {
        if (entry.path().extension() != ".md") continue;
        std::optional<station::Plan> last;
        for (const CodeBlock& block : CodeBlocksOf(entry.path())) {
            if (block.kind == "toml" && std::regex_search(block.text, wholePlan)) {
                station::Plan plan;
                std::string error;
                EXPECT_TRUE(station::ParsePlan(block.text, block.Where(), plan, error)) << error;
                last = plan;
                ++plans;
            } else if (block.kind.empty() && last && std::regex_search(block.text, planCheck)) {
                EXPECT_NE(cli::PlanText(*last).find(block.text), std::string::npos)
                    << block.Where() << ": not what plan check says:\n"
                    << cli::PlanText(*last);
                ++checks;
            }
        }
    }
    EXPECT_GE(plans, 3u) << "the plans' page shows whole plans";
    EXPECT_GE(checks, 1u) << "and what plan check says of one";
}

} // namespace
