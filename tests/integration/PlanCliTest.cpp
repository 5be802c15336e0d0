// Plans through the tool against the simulator: one case for each kind of limit, passing and
// failing (the simulator made to show the failing value), each run's measurements read back
// from the journal; the command-line shortcuts; a plan that can't be run refused before a port
// is opened; a plan file edited while a station runs.
#include "support/ChildProcess.h"
#include "support/CliFixture.h"
#include "support/JsonLines.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace {

using testing_support::CliRun;
using json = nlohmann::json;

// Polls until `done` holds or `timeoutMs` passes.
template <typename Done> bool WaitFor(const Done& done, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

class Plans : public testing_support::CliFixture {
protected:
    std::string WritePlan(const std::string& steps, const std::string& name = "plan.toml") {
        const std::string path = home_ + "/" + name;
        std::ofstream(path) << "name = \"bench\"\nrevision = \"2026-12a\"\n\n" << steps;
        return path;
    }
    std::vector<json> Journal() const { return testing_support::JsonLinesInFile(journal_); }
    const std::string journal_ = home_ + "/records.jsonl";
};

const char* const LinkStep = "[[step]]\ndo = \"link\"\n";
const char* const CardStep = "[[step]]\ndo = \"link\"\n[[step]]\ndo = \"card\"\n";
const char* const ReadStep =
    "[[step]]\ndo = \"link\"\n[[step]]\ndo = \"card\"\n[[step]]\ndo = \"read\"\n"
    "first = \"02\"\nblocks = \"01\"\n";

TEST_F(Plans, EachKindOfLimitPassesAndFails) {
    const std::string memory = home_ + "/card.txt";
    std::ofstream(memory) << "02: 02 11 02 22\n03: 02 33 02 44\n";
    const std::string badMemory = home_ + "/bad-card.txt";
    std::ofstream(badMemory) << "02: 02 11 02 22\n03: 03 33 02 44\n";
    const struct {
        const char* what;
        std::string plan;
        std::vector<std::string> passingSim, failingSim;
        std::string failLine; // what the failing run's verdict says
    } cases[] = {
        {"serial matches",
         std::string(LinkStep) + "[[step.limit]]\nname = \"serial-prefix\"\nof = "
                                 "\"serial\"\nmatches = \"KS25[0-9]{4}\"\n",
         {},
         {"--serial", "KX250001"},
         "FAIL serial-prefix: \"KX250001\", want matching /KS25[0-9]{4}/"},
        {"version equals",
         std::string(LinkStep) + "[[step.limit]]\nname = \"firmware\"\nof = \"version\"\nequals = "
                                 "\"KAMPLO-IC R 1.50\"\n",
         {},
         {"--reader-version", "KAMPLO-IC R 1.49"},
         "FAIL firmware: \"KAMPLO-IC R 1.49\", want \"KAMPLO-IC R 1.50\""},
        {"card ID of a batch",
         std::string(CardStep) +
             "[[step.limit]]\nname = \"batch\"\nof = \"id\"\nmatches = \"E0040150[0-9A-F]{8}\"\n",
         {},
         {"--card-id", "E005015012345678"},
         "FAIL batch: \"E005015012345678\", want matching /E0040150[0-9A-F]{8}/"},
        {"blocks by mask",
         std::string(ReadStep) +
             "[[step.limit]]\nname = \"personalised\"\nof = \"data\"\nmask = \"02??02??\"\n",
         {"--memory", memory},
         {"--memory", badMemory},
         "FAIL personalised: \"0211022203330244\", want \"02??02??\" in each block"},
        // Block 03 as a big-endian number: 02330244 is 36897348, 03330244 is 53674564.
        {"a counter in a block",
         std::string(ReadStep) + "[[step.limit]]\nname = \"counter\"\nof = \"block-value\"\n"
                                 "block = \"03\"\nat-most = 40000000\n",
         {"--memory", memory},
         {"--memory", badMemory},
         "FAIL counter: 53674564, want at most 40000000"},
        {"an answer in time",
         std::string(LinkStep) +
             "[[step.limit]]\nname = \"answer-time\"\nof = \"reply-time\"\nat-most = 40\n",
         {},
         {"--think", "60"},
         "FAIL answer-time: "},
        {"a status the plan takes",
         std::string(ReadStep) +
             "[[step.limit]]\nname = \"locked\"\nof = \"status\"\none-of = [\"00\", \"05\"]\n",
         {"--read-status", "05"},
         {"--read-status", "06"},
         ""},
    };
    for (const auto& c : cases) {
        const std::string plan = WritePlan(c.plan);
        for (const bool failing : {false, true}) {
            std::remove(journal_.c_str());
            auto sim = StartSim(failing ? c.failingSim : c.passingSim);
            const CliRun run = Command("--port 3 --record " + journal_ + " --plan " + plan);
            // A status the plan does not take fails as the reader's status, as without a plan.
            const int wanted = !failing ? 0 : c.failLine.empty() ? 6 : 11;
            EXPECT_EQ(run.status, wanted)
                << c.what << (failing ? ", failing\n" : "\n") << run.out << run.err;
            if (failing && !c.failLine.empty()) {
                EXPECT_NE(run.out.find(c.failLine), std::string::npos) << c.what << "\n" << run.out;
            }
            const std::vector<json> kept = Journal();
            ASSERT_EQ(kept.size(), 1u) << c.what;
            const json& record = kept.front();
            EXPECT_EQ(record["plan"]["name"], "bench") << c.what;
            EXPECT_EQ(record["plan"]["revision"], "2026-12a") << c.what;
            EXPECT_EQ(record["plan"]["sha256"].get<std::string>().size(), 64u) << c.what;
            ASSERT_TRUE(record.contains("measurements")) << c.what << (failing ? ", failing" : "");
            const json& m = record["measurements"].back();
            EXPECT_EQ(m["pass"], !failing) << c.what << ": " << m.dump();
            EXPECT_EQ(record["outcome"], !failing             ? "ok"
                                         : c.failLine.empty() ? "status"
                                                              : "out-of-limits")
                << c.what;
        }
    }
}

// The shortcuts make the same limits and records without a file; --expect's mask stands for
// each block read.
TEST_F(Plans, ShortcutsCheckWithoutAFile) {
    auto sim = StartSim({"--reader-version", "KAMPLO-IC R 1.49"});
    const CliRun run =
        Command("--port 3 --record " + journal_ +
                " link --expect-version 'KAMPLO-IC R 1.49' card --expect-id 'E004.*' read "
                "--blocks 01 --expect 02020202");
    EXPECT_EQ(run.status, 11) << run.out << run.err;
    EXPECT_NE(run.out.find("PASS version: \"KAMPLO-IC R 1.49\", want \"KAMPLO-IC R 1.49\""),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("PASS id: \"E004015012345678\""), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("FAIL data: \"0202020203030303\""), std::string::npos) << run.out;
    ASSERT_EQ(Journal().size(), 1u);
    EXPECT_EQ(Journal().front()["measurements"].size(), 3u);
    for (const char* bad : {"read --expect 02??02", "read --expect 0202020Z", "link --expect 0",
                            "card --expect-id '(a'"}) {
        const CliRun refused = Command(std::string("--port 3 ") + bad);
        EXPECT_EQ(refused.status, 2) << bad << "\n" << refused.err;
    }
}

// A profile names the station's plan: a run takes it, steps typed on the command line win over
// it, and the records' commands do not take it for a filter; --json adds the record, with what
// the limits measured, after a single run's steps.
TEST_F(Plans, AProfileNamesTheStationsPlan) {
    auto sim = StartSim();
    const std::string plan =
        WritePlan(std::string(LinkStep) + "[[step.limit]]\nname = \"firmware\"\nof = \"version\"\n"
                                          "equals = \"KAMPLO-IC R 1.49\"\n");
    std::system(("mkdir -p " + home_ + "/kamplo-ic").c_str());
    std::ofstream(home_ + "/kamplo-ic/config") << "plan = " << plan << "\n";
    const CliRun byProfile = Command("--port 3 --json --record " + journal_);
    EXPECT_EQ(byProfile.status, 11) << byProfile.out << byProfile.err;
    const std::vector<json> lines = testing_support::JsonLines(byProfile.out);
    ASSERT_EQ(lines.size(), 2u) << byProfile.out; // the link step, then the run's record
    EXPECT_EQ(lines.back()["measurements"][0]["name"], "firmware");
    EXPECT_EQ(lines.back()["outcome"], "out-of-limits");
    const CliRun typed = Command("--port 3 card");
    EXPECT_EQ(typed.status, 0) << typed.out << typed.err;
    const CliRun listed = Command("records --record " + journal_);
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_NE(listed.out.find("FAIL firmware:"), std::string::npos) << listed.out;
}

// A plan that can't be run is said with its place and never opens a port; steps on the command
// line and a plan together are refused; plan check says what a plan will do, and that it
// writes.
TEST_F(Plans, PlanCheckSaysWhatAPlanDoesOrWhatIsWrong) {
    const std::string bad = WritePlan("[[step]]\ndo = \"read\"\nfrist = \"02\"\n", "bad.toml");
    for (const std::string& command : {"plan check " + bad, "--port 9 --plan " + bad}) {
        const CliRun r = Command(command);
        EXPECT_EQ(r.status, 2) << command;
        EXPECT_NE(r.err.find(bad + ":6:1: unknown key \"frist\" in a read step"), std::string::npos)
            << r.err;
        EXPECT_EQ(r.err.find("COM9"), std::string::npos) << "no port was opened: " << r.err;
    }
    const std::string writes = WritePlan("[[step]]\ndo = \"card\"\n[[step]]\ndo = \"test\"\n"
                                         "first = \"10\"\n");
    const CliRun check = Command("plan check " + writes);
    EXPECT_EQ(check.status, 0) << check.err;
    EXPECT_NE(check.out.find("THIS PLAN WRITES TO CARDS"), std::string::npos) << check.out;
    EXPECT_NE(check.out.find("2. test: block 10, written with a pattern"), std::string::npos)
        << check.out;
    const CliRun both = Command("--port 3 --plan " + writes + " link");
    EXPECT_EQ(both.status, 2);
    EXPECT_NE(both.err.find("not both"), std::string::npos) << both.err;
}

// A plan's strict-blocks holds a read to the block number plus one blocks, as --strict-blocks
// does; without it the blocks a reader that counts otherwise sends are the data.
TEST_F(Plans, StrictBlocksHoldsAReadToTheBlockNumberPlusOne) {
    const struct {
        const char* defaults;
        const char* option;
        int status;
        const char* out;
        const char* err;
    } cases[] = {
        {"", "", 0, "Read Block Data = [ 02020202 ] ..... OK",
         "read: the reader sent 1 block where 2 were asked (block number 01)"},
        {"[defaults]\nstrict-blocks = false\n", "", 0, "Read Block Data = [ 02020202 ] ..... OK",
         "read: the reader sent 1 block where 2 were asked"},
        {"[defaults]\nstrict-blocks = true\n", "", 4, "Error!",
         "read: a read reply of 8 data digits, where 16 are expected (8 a block)"},
        {"[defaults]\nstrict-blocks = false\n", "--strict-blocks ", 4, "Error!",
         "read: a read reply of 8 data digits, where 16 are expected"},
    };
    auto sim = StartSim({"--blocks-as", "count"});
    for (const auto& c : cases) {
        const std::string plan = WritePlan(std::string(c.defaults) + ReadStep);
        const CliRun r = Command(std::string(c.option) + "--port 3 --plan " + plan);
        EXPECT_EQ(r.status, c.status) << c.defaults << c.option << "\n" << r.out << r.err;
        EXPECT_NE(r.out.find(c.out), std::string::npos) << c.defaults << "\n" << r.out;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << c.defaults << "\n" << r.err;
    }
    const CliRun check = Command(
        "plan check " + WritePlan(std::string("[defaults]\nstrict-blocks = true\n") + ReadStep));
    EXPECT_EQ(check.status, 0) << check.err;
    EXPECT_NE(check.out.find("a read's reply must hold the block number plus one blocks "
                             "(strict-blocks)"),
              std::string::npos)
        << check.out;
    const std::string bad = WritePlan("[defaults]\nstrict-blocks = \"yes\"\n", "bad.toml");
    const CliRun refused = Command("plan check " + bad);
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find(bad + ":5:17: \"strict-blocks\" must be true or false, not a text"),
              std::string::npos)
        << refused.err;
}

// A plan nested past any plan's depth (150,000 dotted key parts, 300 KB) is refused where it
// goes past the bound, as any other fault of a plan, and ends no command with a crash.
TEST_F(Plans, APlanNestedPastTheBoundIsRefusedWithItsLine) {
    std::string dotted = "a";
    for (int i = 1; i < 150000; ++i)
        dotted += ".a";
    const std::string deep = WritePlan(dotted + " = 1\n", "deep.toml");
    for (const std::string& command : {"plan check " + deep, "--port 9 --plan " + deep}) {
        const CliRun r = Command(command);
        EXPECT_EQ(r.status, 2) << command << "\n" << r.err.substr(0, 300);
        EXPECT_NE(r.err.find(deep + ":4:201: nested more than 100 deep"), std::string::npos)
            << r.err.substr(0, 300);
    }
}

// A station reads its plan once: an edit meanwhile is said, and the runs go on with the plan
// they started with.
TEST_F(Plans, AStationKeepsThePlanItStartedWith) {
    auto sim = StartSim();
    const std::string plan =
        WritePlan(std::string(LinkStep) + "[[step.limit]]\nname = \"firmware\"\nof = \"version\"\n"
                                          "equals = \"KAMPLO-IC R 1.50\"\n");
    testing_support::ChildProcess station({KAMPLO_CLI_PROGRAM, "--port", "3", "--plan", plan,
                                           "--record", journal_, "--repeat", "forever"},
                                          home_ + "/station.err");
    ASSERT_TRUE(WaitFor([&] { return Journal().size() >= 2; }, 10000));
    std::ofstream(plan) << "name = \"bench\"\nrevision = \"2026-12b\"\n[[step]]\ndo = \"link\"\n"
                        << "[[step.limit]]\nname = \"firmware\"\nof = \"version\"\n"
                        << "equals = \"KAMPLO-IC R 1.51\"\n";
    const auto said = [&] {
        std::ifstream in(home_ + "/station.err");
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    ASSERT_TRUE(WaitFor(
        [&] { return said().find("has changed since this station started") != std::string::npos; },
        10000))
        << said();
    station.Signal(SIGINT);
    station.Wait(10000);
    const std::vector<json> kept = Journal();
    ASSERT_GE(kept.size(), 2u);
    // Each judged by the plan it started with (the last may be the run Ctrl+C cut short).
    for (const json& record : kept) {
        EXPECT_EQ(record["plan"]["revision"], "2026-12a");
        EXPECT_NE(record["outcome"], "out-of-limits") << record.dump();
    }
}

} // namespace

namespace {

// A station's line for a card that failed a limit says what the plan tells the operator to do
// with it; the journal keeps it with the measurement, and its decimal bounds as numbers with
// their unit; the summary counts the failed cards by it. plan check says each fault, a line each.
TEST_F(Plans, AFailedCardsLineTellsTheOperatorWhatToDoAndTheSummaryCountsIt) {
    auto sim = StartSim({"--card-id", "E005015012345678"});
    const std::string plan = WritePlan(
        std::string(CardStep) +
        "[[step.limit]]\nname = \"batch\"\nof = \"id\"\nmatches = \"E0040150[0-9A-F]{8}\"\n"
        "operator = \"put the card in the reject bin\"\n"
        "[[step.limit]]\nname = \"answer\"\nof = \"reply-time\"\nat-least = 0.001\n"
        "at-most = 2500\nunit = \"ms\"\n");
    const CliRun run = Command("--port 3 --record " + journal_ + " --plan " + plan + " --repeat 2");
    EXPECT_EQ(run.status, 11) << run.out << run.err;
    for (const char* line : {"run 1: FAIL batch: \"E005015012345678\", want matching "
                             "/E0040150[0-9A-F]{8}/; to do: put the card in the reject bin  card "
                             "E005015012345678",
                             "run 2: FAIL batch: ",
                             // The station's tally names the limit, as the records do.
                             "runs 2, passed 0, failed 2 (card: out-of-limits (batch) 2)"})
        EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
    const std::vector<json> kept = Journal();
    ASSERT_EQ(kept.size(), 2u);
    const json& measurements = kept.front()["measurements"];
    ASSERT_EQ(measurements.size(), 2u) << kept.front().dump();
    EXPECT_EQ(measurements[0]["operator"], "put the card in the reject bin");
    EXPECT_FALSE(measurements[0]["pass"].get<bool>());
    // The decimal bound kept as a number with its unit, a whole one as an integer.
    EXPECT_EQ(measurements[1]["low"].dump(), "0.001");
    EXPECT_EQ(measurements[1]["high"].dump(), "2500");
    EXPECT_EQ(measurements[1]["unit"], "ms");
    EXPECT_TRUE(measurements[1]["pass"].get<bool>()) << measurements[1].dump();
    EXPECT_FALSE(measurements[1].contains("operator"));
    const CliRun summary = Command("records --summary --record " + journal_);
    EXPECT_EQ(summary.status, 0) << summary.err;
    EXPECT_NE(summary.out.find("failed by what the operator was told:\n"
                               "  put the card in the reject bin: 2\n"),
              std::string::npos)
        << summary.out;
    const CliRun listed = Command("records --record " + journal_);
    EXPECT_NE(listed.out.find("to do: put the card in the reject bin"), std::string::npos)
        << listed.out;
    const std::string bad =
        WritePlan(std::string(LinkStep) + "[[step.limit]]\nname = \"a\"\nof = \"time\"\n"
                                          "at-most = 0.0001\n[[step.limit]]\nname = \"b\"\nof = "
                                          "\"serial\"\nmatches = \"(K)\\\\1\"\n",
                  "bad.toml");
    const CliRun check = Command("plan check " + bad);
    EXPECT_EQ(check.status, 2);
    EXPECT_NE(check.err.find("kamplo-ic: " + bad +
                             ":9:11: \"at-most\" = 0.0001 is finer than "
                             "time is measured: to 0.001 ms\nkamplo-ic: " +
                             bad + ":13:11: back-references are not allowed"),
              std::string::npos)
        << check.err;
}

// A station with a set-up and a clean-up, against a reader that misses requests: a read that
// passes on its second try says so on its run line and in the journal; the set-up and the
// clean-up are said once each and are no runs; a set-up that fails ends the station before any
// card with the failed step's status.
TEST_F(Plans, AStationSetsUpTriesAgainAndCleansUp) {
    const std::string plan = WritePlan("[[setup]]\ndo = \"link\"\nretry = 1\n"
                                       "[[step]]\ndo = \"card\"\n"
                                       "[[step]]\ndo = \"read\"\nretry = 2\n"
                                       "[[cleanup]]\ndo = \"link\"\n");
    {
        std::remove(journal_.c_str());
        auto sim = StartSim({"--silent-first", "H:1"});
        const CliRun run = Command("--port 3 --repeat 2 --record " + journal_ + " --plan " + plan);
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        const std::string said = run.out + run.err;
        EXPECT_NE(said.find("set-up: PASS (1 step)"), std::string::npos) << said;
        EXPECT_NE(said.find("clean-up: PASS (1 step)"), std::string::npos) << said;
        EXPECT_NE(run.out.find("run 1: PASS  card E004015012345678"), std::string::npos) << said;
        EXPECT_NE(run.out.find("(read after 2 tries)"), std::string::npos) << said;
        EXPECT_NE(said.find("runs 2, passed 2"), std::string::npos) << said;
        const std::vector<json> kept = Journal();
        ASSERT_EQ(kept.size(), 2u) << "the set-up and the clean-up are no runs";
        ASSERT_EQ(kept[0]["steps"].size(), 2u);
        EXPECT_EQ(kept[0]["steps"][1]["tries"], json::array({"no-reply", "ok"}));
        EXPECT_FALSE(kept[1]["steps"][1].contains("tries")) << "a step tried once says nothing";
        EXPECT_EQ(kept[1]["outcome"], "ok");
    }
    {
        std::remove(journal_.c_str());
        auto sim = StartSim({"--silent-first", "S:5"});
        const CliRun run = Command("--port 3 --repeat 2 --record " + journal_ + " --plan " + plan);
        EXPECT_EQ(run.status, 4) << run.out << run.err;
        const std::string said = run.out + run.err;
        EXPECT_NE(said.find("set-up: FAIL link: no-reply after 2 tries; the station ends before "
                            "any card (1 step)"),
                  std::string::npos)
            << said;
        EXPECT_EQ(said.find("run 1"), std::string::npos) << said;
        EXPECT_EQ(said.find("clean-up"), std::string::npos) << said;
        EXPECT_TRUE(Journal().empty());
    }
}

} // namespace
