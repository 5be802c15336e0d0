// Runs out of limits told apart by the limit they failed by, from the journal and from the plant's
// database alike (a real PostgreSQL the test starts): the summary's reasons, the report's Pareto
// and failed-run groups, the lines of records, the CSV's failed limit and plan, and the
// measurements' rows with their run's station, operator, reader and port, those of --limit alone.
#include "support/PlantFixture.h"
#include "support/RecordLines.h"

#include "records/RunRecord.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testing_support::CliRun;
using testing_support::WholeRun;

constexpr uint64_t FirstStart = 1796982067123; // 2026-12-11T09:41:07.123Z

// What a run of the fixture is: how its read ended, and its two limits' verdicts.
struct Case {
    records::Outcome outcome;
    bool personalised, readTime; // passed
    int comPort;                 // 0: a device by path
    const char* reader;
    const char* failedLimit; // what the CSV's column holds
};

// Three runs fail on the personalised blocks (one on the read's time as well, after them), two on
// the read's time alone, one on the reader's status (its status limit failed, which the
// reader's own status stands for), and one passes.
const Case Cases[] = {
    {records::Outcome::OutOfLimits, false, true, 3, "KS250001", "personalised"},
    {records::Outcome::OutOfLimits, true, false, 3, "KS250001", "read-time"},
    {records::Outcome::OutOfLimits, false, false, 0, "KS250002", "personalised"},
    {records::Outcome::ReaderStatus, true, true, 4, "KS250003", ""},
    {records::Outcome::OutOfLimits, true, false, 0, "KS250002", "read-time"},
    {records::Outcome::Ok, true, true, 3, "KS250001", ""},
    {records::Outcome::OutOfLimits, false, true, 4, "KS250003", "personalised"},
};

records::Measurement Limit(const char* name, bool pass) {
    records::Measurement m;
    m.name = name;
    m.step = "read";
    if (std::string(name) == "read-time") {
        m.value = pass ? "12" : "31";
        m.unit = "ms";
        m.high = 30;
    } else {
        m.value = pass ? "0201020202030204" : "0211022203330244";
        m.expected = "02?????? in each block";
    }
    m.pass = pass;
    return m;
}

std::vector<records::RunRecord> Runs() {
    std::vector<records::RunRecord> runs;
    uint64_t start = FirstStart;
    for (const Case& c : Cases) {
        records::RunRecord r = WholeRun(start += 60000, c.outcome, "line-4");
        r.steps.back().step = "read";
        r.operatorName = "ann";
        r.readerSerial = c.reader;
        r.comPort = c.comPort;
        r.device = c.comPort ? "/dev/ttyS" + std::to_string(c.comPort - 1) : "/dev/ttyUSB0";
        r.cardId = "E00401501234567" + std::to_string(runs.size());
        r.plan = {"Card check", "2026-12b", std::string(64, 'c')};
        if (c.outcome == records::Outcome::ReaderStatus) {
            // A reader that refused the read showed its status alone.
            r.steps.back().readerStatus = "06";
            records::Measurement status;
            status.name = "locked";
            status.step = "read";
            status.value = "06";
            status.expected = "one of 00, 05";
            r.measurements.push_back(status);
        } else {
            r.measurements = {Limit("personalised", c.personalised),
                              Limit("read-time", c.readTime)};
        }
        runs.push_back(r);
    }
    return runs;
}

// A CSV's rows (RFC 4180), each a list of fields, the header first.
std::vector<std::vector<std::string>> CsvRows(const std::string& csv) {
    std::vector<std::vector<std::string>> rows(1);
    std::string field;
    bool quoted = false;
    for (size_t i = 0; i < csv.size(); ++i) {
        const char c = csv[i];
        if (quoted && c == '"' && i + 1 < csv.size() && csv[i + 1] == '"') {
            field += c;
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (!quoted && c == ',') {
            rows.back().push_back(field);
            field.clear();
        } else if (!quoted && c == '\r' && i + 1 < csv.size() && csv[i + 1] == '\n') {
            rows.back().push_back(field);
            field.clear();
            rows.emplace_back();
            ++i;
        } else {
            field += c;
        }
    }
    if (rows.back().empty()) rows.pop_back();
    return rows;
}

// Each row as its header's names to its fields.
std::vector<std::map<std::string, std::string>> CsvRecords(const std::string& csv) {
    const std::vector<std::vector<std::string>> rows = CsvRows(csv);
    std::vector<std::map<std::string, std::string>> named;
    for (size_t r = 1; r < rows.size(); ++r) {
        EXPECT_EQ(rows[r].size(), rows[0].size()) << csv;
        named.emplace_back();
        for (size_t f = 0; f < rows[0].size() && f < rows[r].size(); ++f)
            named.back()[rows[0][f]] = rows[r][f];
    }
    return named;
}

// Between `open` and `close`, each time after `from`: the texts a page's elements hold.
std::vector<std::string> Between(const std::string& html, const std::string& from,
                                 const std::string& open, const std::string& close) {
    std::vector<std::string> texts;
    for (size_t at = html.find(from); at != std::string::npos; at = html.find(from, at + 1)) {
        const size_t begin = html.find(open, at);
        const size_t end = html.find(close, begin);
        if (begin == std::string::npos || end == std::string::npos) break;
        texts.push_back(html.substr(begin + open.size(), end - begin - open.size()));
    }
    return texts;
}

class FailedLimits : public testing_support::PlantFixture {
protected:
    void SetUp() override {
        PlantFixture::SetUp();
        std::ofstream out(journal_);
        for (const records::RunRecord& r : runs_)
            out << records::RecordText(r) << "\n";
        out.close();
        const CliRun sent = Command("records --send --record " + journal_ + " --record-to '" +
                                    server_.Connection() + "'");
        ASSERT_EQ(sent.status, 0) << sent.out << sent.err;
        ASSERT_EQ(sent.out.rfind("sent 7,", 0), 0u) << sent.out;
    }
    std::vector<std::string> Sources() const {
        return {" --record " + journal_, " --from '" + server_.Connection() + "'"};
    }
    const std::vector<records::RunRecord> runs_ = Runs();
};

TEST_F(FailedLimits, TheSummaryAndTheReportCountARunOutOfLimitsByTheLimitItFailedBy) {
    // The commonest first; a reader's status keeps its step and outcome alone.
    const std::vector<std::pair<std::string, long>> reasons = {
        {"read: out-of-limits (personalised)", 3},
        {"read: out-of-limits (read-time)", 2},
        {"read: status", 1},
    };
    std::string summed = "failed by reason:\n";
    for (const auto& [reason, count] : reasons)
        summed += "  " + reason + ": " + std::to_string(count) + "\n";
    const std::string page = home_ + "/report.html";
    for (const std::string& source : Sources()) {
        const CliRun summary = Command("records --summary" + source);
        ASSERT_EQ(summary.status, 0) << source << "\n" << summary.err;
        EXPECT_NE(summary.out.find("runs 7, passed 1, failed 6"), std::string::npos) << summary.out;
        EXPECT_NE(summary.out.find(summed), std::string::npos) << source << "\n" << summary.out;

        const CliRun report = Command("report --html " + page + source);
        ASSERT_EQ(report.status, 0) << source << "\n" << report.err;
        std::ifstream in(page);
        const std::string html((std::istreambuf_iterator<char>(in)), {});
        // The Pareto's bars, each titled with its reason and count, in their order.
        std::vector<std::string> bars, groups;
        for (const auto& [reason, count] : reasons) {
            bars.push_back(reason + ": " + std::to_string(count));
            groups.push_back(reason + ": " + std::to_string(count) +
                             (count == 1 ? " run" : " runs"));
        }
        EXPECT_EQ(Between(html, "<rect class=\"reason\"", "<title>", "</title>"), bars) << source;
        EXPECT_EQ(Between(html, "<details class=\"failure-group\"", "<summary>", "</summary>"),
                  groups)
            << source;
        // Each group folds its own runs: a failed run's card stands after its group's start
        // and before the next group's.
        std::vector<size_t> starts;
        for (const std::string& group : groups) {
            starts.push_back(html.find("<summary>" + group + "</summary>"));
            ASSERT_NE(starts.back(), std::string::npos) << group;
        }
        for (size_t n = 0; n < runs_.size(); ++n) {
            const std::string card = "card " + runs_[n].cardId;
            const size_t at = html.find(card, html.find("id=\"failed-runs\""));
            if (Cases[n].outcome == records::Outcome::Ok) {
                EXPECT_EQ(at, std::string::npos) << card;
                continue;
            }
            ASSERT_NE(at, std::string::npos) << card;
            size_t in = 0;
            while (in + 1 < starts.size() && starts[in + 1] < at)
                ++in;
            const std::string limit = Cases[n].failedLimit;
            EXPECT_EQ(in, limit == "personalised" ? 0u
                          : limit == "read-time"  ? 1u
                                                  : 2u)
                << card << " in " << source;
        }
    }
}

TEST_F(FailedLimits, RecordsARunsPageAndTheCsvNameTheLimitTheStepAndThePlan) {
    const std::string runPage = home_ + "/run.html";
    for (const std::string& source : Sources()) {
        // A run's page gives its verdict as the report's groups name it.
        for (const auto& [n, verdict] :
             {std::pair{size_t{1}, "FAIL read: out-of-limits (read-time)"},
              std::pair{size_t{3}, "FAIL read: status"}}) {
            const CliRun page =
                Command("report --run " + runs_[n].runId + " --html " + runPage + source);
            ASSERT_EQ(page.status, 0) << source << "\n" << page.err;
            std::ifstream in(runPage);
            const std::string html((std::istreambuf_iterator<char>(in)), {});
            EXPECT_NE(html.find(std::string("<th>Verdict</th><td>") + verdict + "</td>"),
                      std::string::npos)
                << source << ": " << verdict;
        }

        // Newest first, each line with its run ID last.
        const CliRun lines = Command("records" + source);
        ASSERT_EQ(lines.status, 0) << source << "\n" << lines.err;
        std::istringstream listed(lines.out);
        std::map<std::string, std::string> lineOf;
        for (std::string line; std::getline(listed, line);)
            lineOf[line.substr(line.rfind(' ') + 1)] = line;
        ASSERT_EQ(lineOf.size(), runs_.size()) << lines.out;
        for (size_t n = 0; n < runs_.size(); ++n) {
            const std::string limit = Cases[n].failedLimit;
            const std::string verdict = !limit.empty() ? "FAIL " + limit + ": "
                                        : Cases[n].outcome == records::Outcome::ReaderStatus
                                            ? "FAIL read: status card"
                                            : "PASS card";
            EXPECT_NE(lineOf[runs_[n].runId].find(verdict), std::string::npos)
                << source << ": " << lineOf[runs_[n].runId];
        }

        const CliRun csv = Command("records --csv" + source);
        ASSERT_EQ(csv.status, 0) << source << "\n" << csv.err;
        const auto rows = CsvRecords(csv.out);
        ASSERT_EQ(rows.size(), runs_.size()) << csv.out;
        for (size_t n = 0; n < runs_.size(); ++n) {
            // Newest first.
            const std::map<std::string, std::string>& row = rows[runs_.size() - 1 - n];
            ASSERT_EQ(row.at("runId"), runs_[n].runId);
            EXPECT_EQ(row.at("failedLimit"), Cases[n].failedLimit) << source << " run " << n;
            EXPECT_EQ(row.at("failedStep"), Cases[n].outcome == records::Outcome::Ok ? "" : "read")
                << source << " run " << n;
            EXPECT_EQ(row.at("planName"), "Card check");
            EXPECT_EQ(row.at("planRevision"), "2026-12b");
        }
    }
}

TEST_F(FailedLimits, AMeasurementsRowCarriesItsRunsStationOperatorReaderAndPort) {
    const struct {
        std::string limit; // empty: every limit
        size_t rows;
    } cases[] = {{"", 13}, {"read-time", 6}, {"personalised", 6}, {"locked", 1}, {"none", 0}};
    for (const auto& c : cases)
        for (const std::string& source : Sources()) {
            const std::string args = "records --csv --measurements" +
                                     (c.limit.empty() ? "" : " --limit " + c.limit) + source;
            const CliRun csv = Command(args);
            ASSERT_EQ(csv.status, 0) << args << "\n" << csv.err;
            const auto rows = CsvRecords(csv.out);
            EXPECT_EQ(rows.size(), c.rows) << args << "\n" << csv.out;
            std::map<std::string, size_t> runOf;
            for (size_t n = 0; n < runs_.size(); ++n)
                runOf[runs_[n].runId] = n;
            for (const auto& row : rows) {
                if (!c.limit.empty()) {
                    EXPECT_EQ(row.at("name"), c.limit) << args;
                }
                ASSERT_EQ(runOf.count(row.at("runId")), 1u) << args;
                const size_t n = runOf[row.at("runId")];
                const records::RunRecord& run = runs_[n];
                EXPECT_EQ(row.at("station"), "line-4") << args;
                EXPECT_EQ(row.at("operator"), "ann") << args;
                EXPECT_EQ(row.at("readerSerialNumber"), Cases[n].reader) << args;
                EXPECT_EQ(row.at("comPort"),
                          Cases[n].comPort ? std::to_string(Cases[n].comPort) : "")
                    << args;
                EXPECT_EQ(row.at("device"), run.device) << args;
                EXPECT_EQ(row.at("planName"), "Card check") << args;
                // The verdict is the row's own limit's, whatever the run's first failure.
                bool pass = false;
                for (const records::Measurement& m : run.measurements)
                    if (m.name == row.at("name")) pass = m.pass;
                EXPECT_EQ(row.at("verdict"), pass ? "pass" : "fail") << args;
            }
        }
}

} // namespace
