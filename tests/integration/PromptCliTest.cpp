// A plan's prompts through the tool against the simulator: a value asked once when the station
// starts (answered from a pipe or by --set) and one asked for each card, a wrong answer asked
// again, an input that ends, and a station loop refused where it would have no terminal to ask
// at; what was entered read back from the journal, the CSV, the summary and the filter.
#include "support/CliFixture.h"
#include "support/JsonLines.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace {

using testing_support::CliRun;
using json = nlohmann::json;

class Prompts : public testing_support::CliFixture {
protected:
    std::string WritePlan(const std::string& steps) {
        const std::string path = home_ + "/plan.toml";
        std::ofstream(path) << "name = \"lots\"\nrevision = 1\n\n" << steps;
        return path;
    }
    std::string Answers(const std::string& lines) {
        const std::string path = home_ + "/answers.txt";
        std::ofstream(path) << lines;
        return path;
    }
    std::vector<json> Journal() const { return testing_support::JsonLinesInFile(journal_); }
    const std::string journal_ = home_ + "/records.jsonl";
};

const char* const OncePrompt = "[[step]]\ndo = \"prompt\"\nname = \"lot\"\nask = \"Lot number?\"\n"
                               "matches = \"L[0-9]{4}-[0-9]+\"\nonce = true\n";
const char* const CardPrompt =
    "[[step]]\ndo = \"prompt\"\nname = \"label\"\nask = \"Scan the card's label\"\n"
    "matches = \"L-[0-9]{4}\"\n";
const char* const CardStep = "[[step]]\ndo = \"card\"\n";
const char* const ShiftPrompt = "[[step]]\ndo = \"prompt\"\nname = \"shift\"\nask = \"Which "
                                "shift?\"\none-of = [\"early\", \"late\"]\nonce = true\n";

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

TEST_F(Prompts, AnswersComeFromAPipeOrTheCommandLineAndEveryRecordKeepsThem) {
    const struct {
        const char* what;
        std::string steps;
        std::string input; // standard input's lines; the null device when empty
        std::string options;
        int status;
        std::vector<std::string> said; // on stderr
        size_t records;
        std::string entered; // of each record, as the journal writes it (in the order asked)
    } cases[] = {
        {"once and for the card, from a pipe",
         std::string(OncePrompt) + CardPrompt + CardStep,
         "L2412-7\nL-0042\n",
         "",
         0,
         {"kamplo-ic: lot: Lot number? (a text matching /L[0-9]{4}-[0-9]+/)",
          "entered lot L2412-7, for every card"},
         1,
         R"({"lot":"L2412-7","label":"L-0042"})"},
        {"a wrong answer is said and asked again",
         std::string(OncePrompt) + CardStep + CardPrompt,
         "L24\n\nL2412-7\nlabel\nL-0042\n",
         "",
         0,
         {"\"L24\" is refused: lot takes a text matching /L[0-9]{4}-[0-9]+/; asked again",
          "nothing was entered: lot takes", "\"label\" is refused: label takes"},
         1,
         R"({"lot":"L2412-7","label":"L-0042"})"},
        {"once by --set, a station loop with no terminal",
         std::string(OncePrompt) + CardStep,
         "",
         "--repeat 2 --set lot=L2412-9",
         0,
         {"entered lot L2412-9, for every card"},
         2,
         R"({"lot":"L2412-9"})"},
        {"each once prompt by a --set of its own",
         std::string(OncePrompt) + ShiftPrompt + CardStep,
         "",
         "--repeat 2 --set lot=L2412-9 --set shift=late",
         0,
         {"entered lot L2412-9, shift late, for every card"},
         2,
         R"({"lot":"L2412-9","shift":"late"})"},
        {"the input ends before the card's answer",
         std::string(OncePrompt) + CardPrompt + CardStep,
         "L2412-7\n",
         "",
         2,
         {"kamplo-ic: no answer for label: the input ended"},
         0,
         ""},
        {"the input ends before the once answer",
         std::string(OncePrompt) + CardStep,
         "L24\n",
         "",
         2,
         {"no answer for lot: the input ended"},
         0,
         ""},
        {"the input ends after the card was read: the run is cut short",
         std::string(CardStep) + CardPrompt,
         "",
         "",
         2,
         {"no answer for label: the input ended"},
         1,
         ""},
    };
    for (const auto& c : cases) {
        std::remove(journal_.c_str());
        auto sim = StartSim();
        const std::string input = c.input.empty() ? "/dev/null" : Answers(c.input);
        const CliRun run = Command("--port 3 --record " + journal_ + " --plan " +
                                   WritePlan(c.steps) + " " + c.options + " <" + input);
        EXPECT_EQ(run.status, c.status) << c.what << "\n" << run.out << run.err;
        for (const std::string& said : c.said)
            EXPECT_NE(run.err.find(said), std::string::npos) << c.what << "\n" << run.err;
        // The once values are said once, whatever the runs.
        EXPECT_LE(Count(run.err, "for every card"), 1u) << c.what << "\n" << run.err;
        const std::vector<json> kept = Journal();
        ASSERT_EQ(kept.size(), c.records) << c.what << "\n" << run.err;
        for (const json& record : kept) {
            if (c.entered.empty()) {
                EXPECT_FALSE(record.contains("entered")) << c.what << ": " << record.dump();
                continue;
            }
            ASSERT_TRUE(record.contains("entered")) << c.what << ": " << record.dump();
            EXPECT_EQ(record["entered"], json::parse(c.entered)) << c.what;
        }
        // In the order asked: the lines' own text, which a parsed object would not keep.
        if (!c.entered.empty()) {
            std::ifstream in(journal_);
            const std::string text((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
            EXPECT_EQ(Count(text, "\"entered\":" + c.entered), c.records) << c.what << "\n" << text;
        }
    }
}

// A line ends at a line feed, a carriage return and line feed, or a carriage return alone, as a
// scanner sends it (a terminal turns its Enter into a line feed; a pipe from a scanner does
// not): each answer is one line, no empty one between them.
TEST_F(Prompts, EachLineEndAScannerSendsEndsOneAnswer) {
    for (const char* end : {"\n", "\r\n", "\r"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(end)));
        std::remove(journal_.c_str());
        auto sim = StartSim();
        const std::string input = Answers(std::string("L2412-7") + end + "L-0042" + end);
        const CliRun run =
            Command("--port 3 --record " + journal_ + " --plan " +
                    WritePlan(std::string(OncePrompt) + CardStep + CardPrompt) + " <" + input);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err.find("refused"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("nothing was entered"), std::string::npos) << run.err;
        const std::vector<json> kept = Journal();
        ASSERT_EQ(kept.size(), 1u) << run.err;
        EXPECT_EQ(kept[0]["entered"], json::parse(R"({"lot":"L2412-7","label":"L-0042"})"));
    }
}

// Where no answer can come, or one given can't be right, nothing is opened: the port named is
// none, so a run that went as far as the port would end with status 3, not 2.
TEST_F(Prompts, AStationThatCouldNotGetItsAnswersIsRefusedBeforeAnyPortOpens) {
    const struct {
        std::string steps, options;
        const char* said;
    } cases[] = {
        {std::string(OncePrompt) + CardPrompt + CardStep, "--repeat forever",
         "the plan asks the operator for lot, label (each card) and standard input is no terminal "
         "to ask at: a station loop needs every prompt asked once and answered by --set "
         "NAME=VALUE"},
        {std::string(OncePrompt) + CardPrompt + CardStep, "--repeat 5 --set lot=L2412-7",
         "asks the operator for label (each card)"},
        {std::string(OncePrompt) + CardStep, "--repeat 5", "asks the operator for lot and"},
        {std::string(OncePrompt) + CardStep, "--set lott=L2412-7",
         "--set lott: the plan has no prompt named \"lott\" (did you mean lot?)"},
        {std::string(OncePrompt) + CardStep, "--set lot=L99",
         "--set lot=L99: \"L99\" is refused: lot takes a text matching /L[0-9]{4}-[0-9]+/"},
        {std::string(CardPrompt) + CardStep, "--set label=L-0001",
         "--set label: label is asked for each card; --set answers a prompt asked once"},
        {std::string(CardStep), "--set lot=L2412-7", "the plan has no prompt named \"lot\""},
        {std::string(OncePrompt) + CardStep, "--set lot", "--set takes NAME=VALUE"},
        {std::string(OncePrompt) + CardStep, "--set lot=L2412-7 --set lot=L2412-8",
         "--set lot given twice"},
    };
    for (const auto& c : cases) {
        const CliRun run =
            Command("--device " + home_ + "/no-such-port --record " + journal_ + " --plan " +
                    WritePlan(c.steps) + " " + c.options + " </dev/null");
        EXPECT_EQ(run.status, 2) << c.options << "\n" << run.err;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << c.options << "\n" << run.err;
        EXPECT_EQ(run.err.find("no-such-port"), std::string::npos) << run.err;
        EXPECT_TRUE(Journal().empty());
    }
}

// What was entered, as the readers of the records give it: a CSV column, a summary group a
// name, and a filter the commands that read records take, and only they.
TEST_F(Prompts, RecordsAreReadBackByWhatWasEntered) {
    const std::string plan = WritePlan(std::string(OncePrompt) + CardStep);
    for (const char* lot : {"L2412-7", "L2412-8"}) {
        auto sim = StartSim();
        const CliRun run = Command("--port 3 --record " + journal_ + " --plan " + plan +
                                   " --repeat 2 --set lot=" + lot + " </dev/null");
        ASSERT_EQ(run.status, 0) << run.err;
    }
    const CliRun csv = Command("records --csv --record " + journal_);
    EXPECT_EQ(csv.status, 0) << csv.err;
    EXPECT_NE(csv.out.find(",entered\r\n"), std::string::npos) << csv.out;
    EXPECT_EQ(Count(csv.out, ",lot=L2412-7\r\n"), 2u) << csv.out;
    const CliRun summary = Command("records --summary --record " + journal_);
    EXPECT_NE(summary.out.find("by lot:\n  L2412-7: runs 2, passed 2, failed 0"), std::string::npos)
        << summary.out;
    EXPECT_NE(summary.out.find("  L2412-8: runs 2, passed 2"), std::string::npos) << summary.out;
    const struct {
        std::string options;
        int status;
        size_t lines; // of records' output
    } filters[] = {
        {"records --entered lot=L2412-8", 0, 2},
        {"records --entered lot=L2412-9", 0, 0},
        {"records --entered label=L2412-8", 0, 0},
        {"records --csv --entered lot=L2412-7", 0, 3},
        {"records --summary --entered lot=L2412-7", 0, 0},
        {"records --entered lot", 2, 0},
        // Each name once: the runs where both were entered.
        {"records --entered lot=L2412-8 --entered shift=late", 0, 0},
        {"records --entered lot=L2412-8 --entered lot=L2412-7", 2, 0},
    };
    for (const auto& f : filters) {
        const CliRun run = Command(f.options + " --record " + journal_);
        EXPECT_EQ(run.status, f.status) << f.options << "\n" << run.err;
        if (f.options.find("--summary") != std::string::npos) {
            EXPECT_NE(run.out.find("runs 2, passed 2"), std::string::npos) << run.out;
            EXPECT_EQ(run.out.find("L2412-8"), std::string::npos) << run.out;
            continue;
        }
        EXPECT_EQ(static_cast<size_t>(std::count(run.out.begin(), run.out.end(), '\n')), f.lines)
            << f.options << "\n"
            << run.out;
    }
    const CliRun refused = Command("ports --entered lot=L2412-7");
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("--entered belongs to records and report"), std::string::npos)
        << refused.err;
}

} // namespace
