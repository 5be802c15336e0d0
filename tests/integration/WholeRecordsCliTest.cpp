// A run record is whole or it is no run, for every command that reads the journal: a line cut
// short or made by hand is said with the other lines that are no record and counts for none,
// and a line copied counts once, as the plant's database keeps one.
#include "support/CliFixture.h"
#include "support/JsonLines.h"

#include <gtest/gtest.h>

#include <cctype>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace {

using testing_support::CliRun;
using json = nlohmann::json;

class WholeRecords : public testing_support::CliFixture {
protected:
    // The journal's lines as the tool wrote them.
    std::vector<std::string> JournalLines() const {
        std::ifstream in(journal_);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    void Append(const std::vector<std::string>& lines) const {
        std::ofstream out(journal_, std::ios::app | std::ios::binary);
        for (const std::string& line : lines)
            out << line << "\n";
    }
    // Each command that reads the journal, with what it shows of the runs it counts.
    struct Reader {
        std::string args, part; // `part` in the output
        long lines;             // lines of output
    };
    std::vector<Reader> Readers(long runs, const std::string& totals) const {
        const std::string from = " --record " + journal_;
        return {
            {"records" + from, "FAIL card: no-card", runs},
            {"records --json" + from, "\"outcome\":\"no-card\"", runs},
            {"records --csv" + from, "runId,start,end", runs + 1},
            {"records --summary" + from, totals, -1},
            {"report --html " + home_ + "/report.html" + from,
             "(" + std::to_string(runs) + " runs)", 1},
        };
    }
    const std::string journal_ = home_ + "/records.jsonl";
};

// Three bare run IDs after a failed run turned its yield of 0 % into 75 % and listed three
// passes; now every reader passes over them, and over the other records cut short, and says
// them once with the first and why.
TEST_F(WholeRecords, ARecordCutShortCountsForNoReader) {
    {
        auto sim = StartSim({"--no-card"});
        ASSERT_EQ(Command("-p3 --record " + journal_ + " --station line-3 card").status, 5);
    }
    const std::vector<std::string> run = JournalLines();
    ASSERT_EQ(run.size(), 1u);
    json withoutSteps = json::parse(run[0]);
    withoutSteps.erase("steps");
    withoutSteps["runId"] = "01a28299-0000-7000-8000-0000000000f1";
    withoutSteps["outcome"] = "ok";
    json nullStart = withoutSteps;
    nullStart["steps"] = json::array();
    nullStart["start"] = nullptr;
    nullStart["runId"] = "01a28299-0000-7000-8000-0000000000f2";
    Append({R"({"runId":"01a28299-0000-7000-8000-0000000000ee"})",
            R"({"runId":"01a28299-0000-7000-8000-0000000000ef"})",
            R"({"runId":"01a28299-0000-7000-8000-0000000000f0","outcome":"ok"})",
            withoutSteps.dump(), nullStart.dump()});
    for (const Reader& reader : Readers(1, "runs 1, passed 0, failed 1, yield 0.0 %")) {
        const CliRun r = Command(reader.args);
        EXPECT_EQ(r.status, 0) << reader.args << "\n" << r.out << r.err;
        EXPECT_NE(r.out.find(reader.part), std::string::npos) << reader.args << ": " << r.out;
        if (reader.lines >= 0) {
            EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), reader.lines)
                << reader.args << ": " << r.out;
        }
        EXPECT_EQ(r.out.find("PASS"), std::string::npos) << reader.args << ": " << r.out;
        EXPECT_NE(r.err.find("kamplo-ic: 5 lines are not run records (the first: " + journal_ +
                             R"(:2: no "station", "version", "start", "end", "outcome", )"
                             R"("exitStatus" or "steps"), left out)"),
                  std::string::npos)
            << reader.args << ": " << r.err;
        EXPECT_EQ(r.err.find("not run record"), r.err.rfind("not run record"))
            << "said once: " << r.err;
    }
}

// A line copied (by hand, by a restore of a backup over the journal) is the same run: each
// reader counts it once, the first line of its ID standing, and says the copies in one
// sentence; a run's page is the first line's.
TEST_F(WholeRecords, ACopiedLineCountsOnceForEveryReader) {
    {
        auto sim = StartSim();
        ASSERT_EQ(Command("-p3 --record " + journal_ + " --station line-2 card").status, 0);
    }
    {
        auto sim = StartSim({"--no-card"});
        ASSERT_EQ(Command("-p3 --record " + journal_ + " --station line-3 card").status, 5);
    }
    const std::vector<std::string> runs = JournalLines();
    ASSERT_EQ(runs.size(), 2u);
    // The failed run again, once as it was and once made into a pass, its ID in capitals (the
    // same run: a UUID's digits in either case).
    const std::string failedId = json::parse(runs[1])["runId"];
    std::string inCapitals = failedId;
    for (char& c : inCapitals)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    json madePass = json::parse(runs[1]);
    madePass["outcome"] = "ok";
    madePass["exitStatus"] = 0;
    madePass["runId"] = inCapitals;
    Append({runs[1], runs[0], madePass.dump()});
    for (const Reader& reader : Readers(2, "runs 2, passed 1, failed 1, yield 50.0 %")) {
        const CliRun r = Command(reader.args);
        EXPECT_EQ(r.status, 0) << reader.args << "\n" << r.out << r.err;
        EXPECT_NE(r.out.find(reader.part), std::string::npos) << reader.args << ": " << r.out;
        if (reader.lines >= 0) {
            EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), reader.lines)
                << reader.args << ": " << r.out;
        }
        EXPECT_NE(r.err.find("kamplo-ic: 3 lines repeat the run IDs of records before them (the "
                             "first: " +
                             journal_ + ":3: " + failedId + "), counted once\n"),
                  std::string::npos)
            << reader.args << ": " << r.err;
        EXPECT_EQ(r.err.find("repeat"), r.err.rfind("repeat")) << "said once: " << r.err;
        EXPECT_EQ(r.err.find("not a run record"), std::string::npos) << r.err;
    }
    const CliRun page = Command("report --run " + inCapitals + " --html " + home_ +
                                "/run.html --record " + journal_);
    ASSERT_EQ(page.status, 0) << page.err;
    std::ifstream in(home_ + "/run.html");
    const std::string html((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(html.find("FAIL card: no-card"), std::string::npos) << "the first line's verdict";
}

} // namespace
