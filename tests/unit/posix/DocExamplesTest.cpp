// The pages' examples show what the tool prints: each run line in a code block of the README or
// of a page under docs/, read back into its facts, is what the station's own formatter makes of
// those facts, so a change of the line's format can't leave the pages showing an older one.
#include "cli/RunLine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct ExampleLine {
    std::string where; // "docs/plans.md:98"
    std::string text;
};

// The lines of the pages' code blocks that begin as a run line does.
std::vector<ExampleLine> RunLinesOfThePages() {
    std::vector<fs::path> pages = {fs::path(KAMPLO_SOURCE_DIR) / "README.md"};
    for (const auto& entry : fs::directory_iterator(fs::path(KAMPLO_SOURCE_DIR) / "docs"))
        if (entry.path().extension() == ".md") pages.push_back(entry.path());
    const std::regex runLine(R"(^(COM\d+ )?run \d+: .*)");
    std::vector<ExampleLine> lines;
    for (const fs::path& page : pages) {
        std::ifstream in(page);
        std::string line;
        bool inCode = false;
        for (int number = 1; std::getline(in, line); ++number) {
            if (line.rfind("```", 0) == 0) {
                inCode = !inCode;
                continue;
            }
            if (inCode && std::regex_match(line, runLine))
                lines.push_back(
                    {fs::relative(page, KAMPLO_SOURCE_DIR).string() + ":" + std::to_string(number),
                     line});
        }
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
        R"(^(?:(COM\d+) )?run (\d+): (.*?)(?:  card (\S+))?(?:  (\d\d:\d\d:\d\d))?  (\d+) ms(?: \((.*)\))?$)");
    std::smatch m;
    if (!std::regex_match(line, m, shape)) return false;
    facts.reader = m[1];
    facts.run = std::stol(m[2]);
    facts.verdict = m[3];
    facts.cardId = m[4];
    facts.timeOfDay = m[5];
    facts.testUs = std::stoll(m[6]) * 1000;
    const std::string waits = m[7];
    static const std::regex card(R"(card after (\d+\.\d) s)"),
        device(R"((\d+\.\d) s waiting for the device)");
    std::smatch w;
    if (std::regex_search(waits, w, card)) facts.cardWaitMs = TenthsToMs(w[1]);
    if (std::regex_search(waits, w, device)) facts.deviceWaitMs = TenthsToMs(w[1]);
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

} // namespace
