// Every filter on every command that reads records (records: its lines, --json, --csv and
// --summary; report --html), from the journal and from the plant's database alike (a real
// PostgreSQL the test starts), over a journal whose runs differ in each quantity a filter looks
// at: a filter passed over, or one that looks at another field, keeps other runs than those it
// names. And the options of a station's runs refused by the commands that read records, while a
// profile's, which name the station's runs, pass over them.
#include "support/PlantFixture.h"
#include "support/RecordLines.h"

#include "records/RunRecord.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testing_support::CliRun;
using testing_support::WholeRun;
using json = nlohmann::json;

constexpr long long Day = 24LL * 60 * 60 * 1000;
constexpr uint64_t FirstStart = 1796982067123; // 2026-12-11T09:41:07.123Z

// Six runs, one a day from the 11th of December 2026 on. The n-th is the only one with "K1" in
// the n-th of the text fields the filters look at (station, reader, operator, card, plan,
// limit), "K2" in the others, so that a filter of K1 that looks at the wrong field keeps another
// run. The first failed (no card), the second too (a mismatch in its read), the rest passed.
std::vector<records::RunRecord> Runs() {
    std::vector<records::RunRecord> runs;
    for (int n = 1; n <= 6; ++n) {
        const records::Outcome outcome = n == 1   ? records::Outcome::NoCard
                                         : n == 2 ? records::Outcome::Mismatch
                                                  : records::Outcome::Ok;
        const auto k = [n](int field) { return field == n ? "K1" : "K2"; };
        records::RunRecord r =
            WholeRun(FirstStart + static_cast<uint64_t>((n - 1) * Day), outcome, k(1));
        if (n == 2) r.steps.back().step = "read";
        r.readerSerial = k(2);
        r.operatorName = k(3);
        r.cardId = k(4);
        r.plan = {k(5), "1", std::string(64, 'a')};
        records::Measurement m;
        m.name = k(6);
        m.step = r.steps.back().step;
        m.value = "E004";
        m.expected = "E004*";
        m.pass = outcome == records::Outcome::Ok;
        r.measurements.push_back(m);
        runs.push_back(r);
    }
    return runs;
}

void WriteJournal(const std::string& path, const std::vector<records::RunRecord>& runs) {
    std::ofstream out(path);
    for (const records::RunRecord& r : runs)
        out << records::RecordText(r) << "\n";
}

// The run IDs a listing shows, in its order: the last word of each line, each record's
// "runId", each CSV row's first field.
enum class Listing { Lines, Json, Csv };
std::vector<std::string> IdsShown(const std::string& out, Listing listing) {
    std::vector<std::string> ids;
    std::istringstream lines(out);
    std::string line;
    bool header = listing == Listing::Csv;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        if (header) {
            header = false;
            continue;
        }
        if (listing == Listing::Json)
            ids.push_back(json::parse(line).value("runId", ""));
        else if (listing == Listing::Csv)
            ids.push_back(line.substr(0, line.find(',')));
        else
            ids.push_back(line.substr(line.rfind(' ') + 1));
    }
    return ids;
}

std::string TextOf(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A report's page without its title, which names the source it read.
std::string WithoutTitle(std::string page) {
    for (const char* tag : {"title>", "h1>"}) {
        const size_t at = page.find(std::string("<") + tag),
                     end = page.find(std::string("</") + tag);
        if (at != std::string::npos && end != std::string::npos) page.erase(at, end - at);
    }
    return page;
}

class RecordFilters : public testing_support::PlantFixture {
protected:
    void SetUp() override {
        PlantFixture::SetUp();
        WriteJournal(journal_, runs_);
        const CliRun sent = Command("records --send --record " + journal_ + " --record-to '" +
                                    server_.Connection() + "'");
        ASSERT_EQ(sent.status, 0) << sent.out << sent.err;
        ASSERT_EQ(sent.out.rfind("sent 6,", 0), 0u) << sent.out;
    }
    const std::vector<records::RunRecord> runs_ = Runs();
};

TEST_F(RecordFilters, EachFilterKeepsTheSameRunsOnEveryCommandFromEitherSource) {
    const struct {
        std::string filter;
        std::vector<int> kept; // the runs, numbered from 1
    } filters[] = {
        {"", {1, 2, 3, 4, 5, 6}},
        {"--station K1", {1}},
        {"--reader K1", {2}},
        {"--operator K1", {3}},
        {"--card k1", {4}}, // a card's ID is the reader's, in capitals
        {"--plan K1", {5}},
        {"--limit K1", {6}},
        {"--outcome failed", {1, 2}},
        {"--outcome mismatch", {2}},
        {"--outcome ok", {3, 4, 5, 6}},
        {"--since 2026-12-15", {5, 6}},
        {"--until 2026-12-12", {1, 2}},
        // One day's runs: since and until that day, both inclusive at that precision.
        {"--since 2026-12-13 --until 2026-12-13", {3}},
        {"--since 2026-12-14T09:41:07.124Z", {5, 6}},
        {"--operator K2 --outcome failed", {1, 2}},
        {"--operator K2 --station K2", {2, 4, 5, 6}},
        {"--operator nobody", {}},
    };
    const std::string page = home_ + "/report.html";
    for (const auto& f : filters) {
        std::vector<records::RunRecord> kept;
        std::vector<std::string> newestFirst;
        for (const int n : f.kept)
            kept.push_back(runs_[static_cast<size_t>(n - 1)]);
        for (auto r = kept.rbegin(); r != kept.rend(); ++r)
            newestFirst.push_back(r->runId);
        // What the summary and the report of the kept runs alone say.
        const std::string only = home_ + "/kept.jsonl";
        WriteJournal(only, kept);
        const CliRun summary = Command("records --summary --record " + only);
        ASSERT_EQ(summary.status, 0) << summary.err;
        ASSERT_EQ(summary.out.rfind("runs " + std::to_string(kept.size()) + ",", 0), 0u)
            << summary.out;
        const CliRun report = Command("report --html " + page + " --record " + only);
        ASSERT_EQ(report.status, 0) << report.err;
        const std::string keptPage = WithoutTitle(TextOf(page));

        for (const std::string& source :
             {" --record " + journal_, " --from '" + server_.Connection() + "'"}) {
            const std::string asked = f.filter + source;
            for (const auto& [words, listing] : {std::pair{"records ", Listing::Lines},
                                                 std::pair{"records --json ", Listing::Json},
                                                 std::pair{"records --csv ", Listing::Csv}}) {
                const CliRun r = Command(words + asked);
                EXPECT_EQ(r.status, 0) << words << asked << "\n" << r.err;
                EXPECT_EQ(IdsShown(r.out, listing), newestFirst) << words << asked;
            }
            const CliRun s = Command("records --summary " + asked);
            EXPECT_EQ(s.status, 0) << asked << "\n" << s.err;
            EXPECT_EQ(s.out, summary.out) << "records --summary " << asked;
            std::filesystem::remove(page);
            const CliRun p = Command("report --html " + page + " " + asked);
            EXPECT_EQ(p.status, 0) << asked << "\n" << p.err;
            EXPECT_EQ(p.out, "report: " + page + " (" + std::to_string(kept.size()) + " runs)\n")
                << "report " << asked;
            EXPECT_EQ(WithoutTitle(TextOf(page)), keptPage) << "report " << asked;
        }
    }
}

// An option of a station's runs given to a command that reads records is refused, as a
// misplaced option is, never passed over; a profile's, which name the station's runs, are no
// command line's and filter nothing.
TEST_F(RecordFilters, AnOptionACommandDoesNotTakeIsRefusedAndAProfilesIsPassedOver) {
    const std::string page = home_ + "/report.html";
    const struct {
        std::string args;
        std::string refusal;
    } refused[] = {
        {"records --port 3", "--port belongs to the steps"},
        {"records -p3", "--port belongs to the steps"},
        {"report --html " + page + " --port 3", "--port belongs to the steps"},
        {"records --device /dev/null", "--device belongs to the steps"},
        {"records --timeout 5", "--timeout belongs to the steps"},
        {"report --html " + page + " --timeout 5", "--timeout belongs to the steps"},
        {"records --repeat 2", "--repeat belongs to the steps"},
        {"records --trace", "--trace belongs to the steps"},
        {"records --log-frames", "--log-frames belongs to the steps"},
        {"records --screen", "--screen belongs to the steps"},
        {"records --quiet", "--quiet belongs to the steps"},
        {"records --verbose", "--verbose belongs to the steps"},
        {"report --html " + page + " --color never", "--color belongs to the steps"},
        {"records --log " + home_ + "/run.log", "--log belongs to the steps and to report --run"},
        {"report --html " + page + " --log " + home_ + "/run.log",
         "--log belongs to the steps and to report --run"},
        {"records --record-to db", "--record-to belongs to the steps and to records --send"},
        {"report --html " + page + " --record-to db",
         "--record-to belongs to the steps and to records --send"},
        {"records --force", "--force belongs to map and to the steps"},
    };
    for (const auto& c : refused) {
        const CliRun r = Command(c.args + " --record " + journal_);
        EXPECT_EQ(r.status, 2) << c.args << "\n" << r.out << r.err;
        EXPECT_EQ(r.out, "") << c.args;
        EXPECT_EQ(r.err, "kamplo-ic: " + c.refusal + " (see --help)\n") << c.args;
    }
    EXPECT_FALSE(std::filesystem::exists(page));

    // A station's profile: its runs' options, its journal, its station and operator.
    std::filesystem::create_directories(home_ + "/kamplo-ic");
    std::ofstream(home_ + "/kamplo-ic/config")
        << "port = 3\ntimeout = 5\nrepeat = 2\ntrace = yes\nlog = " << home_
        << "/run.log\nlog-frames = yes\nquiet = yes\ncolor = never\nforce = yes\n"
        << "station = K1\noperator = K1\nplan = " << home_ << "/plan.toml\nrecord = " << journal_
        << "\n";
    std::vector<std::string> all;
    for (auto r = runs_.rbegin(); r != runs_.rend(); ++r)
        all.push_back(r->runId);
    const struct {
        std::string args;
        std::vector<std::string> ids;
    } passedOver[] = {
        {"records", all},
        {"records --json", all},
        {"records --operator K2 --station K2",
         {runs_[5].runId, runs_[4].runId, runs_[3].runId, runs_[1].runId}},
        {"records --operator K1", {runs_[2].runId}},
    };
    for (const auto& c : passedOver) {
        const CliRun r = Command(c.args);
        EXPECT_EQ(r.status, 0) << c.args << "\n" << r.err;
        EXPECT_EQ(IdsShown(r.out, c.args.find("--json") == std::string::npos ? Listing::Lines
                                                                             : Listing::Json),
                  c.ids)
            << c.args;
    }
    const CliRun summary = Command("records --summary");
    EXPECT_EQ(summary.status, 0) << summary.err;
    EXPECT_EQ(summary.out.rfind("runs 6,", 0), 0u) << summary.out;
    const CliRun report = Command("report --html " + page);
    EXPECT_EQ(report.status, 0) << report.err;
    EXPECT_EQ(report.out, "report: " + page + " (6 runs)\n");
}

} // namespace
