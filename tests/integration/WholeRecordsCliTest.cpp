// A run record is whole or it is no run, for every command that reads the journal: a line cut
// short or made by hand, or with a value the tool never writes, is said with the other lines
// that are no record and counts for none; a record of every outcome the tool writes counts; and
// a line copied counts once, as the plant's database keeps one.
#include "support/ChildProcess.h"
#include "support/CliFixture.h"
#include "support/JsonLines.h"
#include "support/Stopwatch.h"

#include <gtest/gtest.h>

#include <cctype>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>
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
    // `filters`: options after the journal's (" --since 2026-12-16").
    std::vector<Reader> Readers(long runs, const std::string& totals,
                                const std::string& filters = "") const {
        const std::string from = " --record " + journal_ + filters;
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

// The hostile tester's lines after a pass and a failure the tool kept: the pass again with a
// space before its run ID (counted as a second run), the failure made a pass that still ended
// with 5, a pass with no step, a pass that started "yesterday" (which --since let through) and
// one whose exit status 2^32 an int read as 0. Every reader counts the two runs alone, a day's
// filter or not, and says the five once, the first with why.
TEST_F(WholeRecords, ALineTheToolNeverWritesCountsForNoReader) {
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
    const json passed = json::parse(runs[0]), failed = json::parse(runs[1]);
    const std::string id = passed["runId"];
    json spaced = passed, stillFive = failed, noStep = passed, yesterday = passed,
         twoToThe32 = passed;
    spaced["runId"] = " " + id;
    stillFive["runId"] = id.substr(0, 34) + "e1";
    stillFive["outcome"] = "ok";
    noStep["runId"] = id.substr(0, 34) + "e2";
    noStep["steps"] = json::array();
    yesterday["runId"] = id.substr(0, 34) + "e3";
    yesterday["start"] = "yesterday";
    twoToThe32["runId"] = id.substr(0, 34) + "e4";
    twoToThe32["exitStatus"] = 4294967296LL;
    Append({spaced.dump(), stillFive.dump(), noStep.dump(), yesterday.dump(), twoToThe32.dump()});
    const std::string day = passed["start"].get<std::string>().substr(0, 10);
    for (const std::string& filters : {std::string(), " --since " + day})
        for (const Reader& reader :
             Readers(2, "runs 2, passed 1, failed 1, yield 50.0 %", filters)) {
            const CliRun r = Command(reader.args);
            EXPECT_EQ(r.status, 0) << reader.args << "\n" << r.out << r.err;
            EXPECT_NE(r.out.find(reader.part), std::string::npos) << reader.args << ": " << r.out;
            if (reader.lines >= 0) {
                EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), reader.lines)
                    << reader.args << ": " << r.out;
            }
            EXPECT_EQ(r.out.find("yesterday"), std::string::npos) << reader.args << ": " << r.out;
            EXPECT_NE(r.err.find("kamplo-ic: 5 lines are not run records (the first: " + journal_ +
                                 R"(:3: "runId" is no run ID as this program writes one (a )"
                                 R"(version 7 UUID, as 01a28299-0000-7000-8000-0000000000ee)), )"
                                 "left out\n"),
                      std::string::npos)
                << reader.args << ": " << r.err;
            EXPECT_EQ(r.err.find("not run record"), r.err.rfind("not run record"))
                << "said once: " << r.err;
            EXPECT_EQ(r.err.find("repeat"), std::string::npos) << reader.args << ": " << r.err;
        }
}

// A record of each outcome the tool ends a run with, as the tool writes it (its exit status the
// outcome's, a run stopped while it waited for a card with the step it stopped), is a run for
// every reader: none is said as no record.
TEST_F(WholeRecords, ARecordOfEveryOutcomeTheToolWritesCounts) {
    const struct {
        std::vector<std::string> sim; // empty with noSim: no reader at COM3
        bool noSim;
        std::string args;
        const char* outcome;
        int status;
    } cases[] = {
        {{}, false, "link", "ok", 0},
        {{"--no-card"}, false, "card", "no-card", 5},
        {{}, true, "link", "port-not-open", 3},
        {{"--silent"}, false, "link", "no-reply", 4},
        {{"--split-gap", "1000"}, false, "link", "incomplete-reply", 4},
        {{"--bad-checksum"}, false, "link", "bad-checksum", 4},
        {{"--serial-reply-length", "14"}, false, "link", "wrong-length", 4},
        {{"--reply-letter", "X"}, false, "link", "other-command", 4},
        {{"--trickle", "20"}, false, "link", "endless-reply", 4},
        {{"--nul-in-body"}, false, "link", "nul-in-reply", 4},
        {{"--read-status", "02"}, false, "read", "status", 6},
        {{"--trickle", "50"}, false, "--timeout 1 link", "timed-out", 4},
        {{"--write-status", "00"}, false, "test --first 10", "mismatch", 7},
        {{"--write-faults", "ok,dropped"}, false, "test --first 10", "card-changed", 8},
        {{}, false, "card --expect-id 'F.*'", "out-of-limits", 11},
    };
    for (const auto& c : cases) {
        std::unique_ptr<testing_support::SimProcess> sim;
        if (!c.noSim) sim = StartSim(c.sim);
        const CliRun r = Command("-p3 --record " + journal_ + " " + c.args);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.out << r.err;
        const json kept = json::parse(JournalLines().back());
        EXPECT_EQ(kept["outcome"], c.outcome) << c.args;
        EXPECT_EQ(kept["exitStatus"], c.status) << c.args;
    }
    {
        // Stopped while it waited for a card: interrupted, its one step the card's.
        auto sim = StartSim({"--no-card"});
        const std::string errFile = home_ + "/stopped.txt";
        testing_support::ChildProcess waiting(
            {KAMPLO_CLI_PROGRAM, "-p3", "--record", journal_, "card", "--wait"}, errFile);
        const auto said = [&] {
            std::ifstream in(errFile);
            return std::string((std::istreambuf_iterator<char>(in)), {});
        };
        for (int waited = 0; waited < testing_support::WallClockBound(10000) &&
                             said().find("place a card") == std::string::npos;
             waited += 10)
            usleep(10 * 1000);
        waiting.Signal(SIGINT);
        EXPECT_EQ(waiting.Wait(testing_support::WallClockBound(10000)), 130) << said();
        const json kept = json::parse(JournalLines().back());
        EXPECT_EQ(kept["outcome"], "interrupted");
        EXPECT_EQ(kept["steps"].size(), 1u);
    }
    const std::vector<std::string> lines = JournalLines();
    const long runs = static_cast<long>(std::size(cases)) + 1;
    ASSERT_EQ(static_cast<long>(lines.size()), runs);
    const std::string from = " --record " + journal_;
    const struct {
        std::string args, part;
        long lines; // of output; -1: not counted
    } readers[] = {
        {"records" + from, "INTERRUPTED", runs},
        {"records --json" + from, "\"outcome\":\"card-changed\"", runs},
        {"records --csv" + from, "runId,start,end", runs + 1},
        {"records --summary" + from, "runs 16, passed 1, failed 14, interrupted 1, yield 6.7 %",
         -1},
        {"report --html " + home_ + "/report.html" + from, "(16 runs)", 1},
    };
    for (const auto& reader : readers) {
        const CliRun r = Command(reader.args);
        EXPECT_EQ(r.status, 0) << reader.args << "\n" << r.out << r.err;
        EXPECT_NE(r.out.find(reader.part), std::string::npos) << reader.args << ": " << r.out;
        if (reader.lines >= 0) {
            EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), reader.lines)
                << reader.args << ": " << r.out;
        }
        EXPECT_EQ(r.err.find("not a run record"), std::string::npos) << reader.args << r.err;
        EXPECT_EQ(r.err.find("not run records"), std::string::npos) << reader.args << r.err;
    }
    // Each outcome once, as the tool wrote it.
    std::set<std::string> outcomes;
    for (const json& record : testing_support::JsonLines(Command("records --json" + from).out))
        outcomes.insert(record["outcome"].get<std::string>());
    EXPECT_EQ(outcomes.size(), static_cast<size_t>(runs));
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
