// The quality engineer's figures: each bound's capability index, or why there is none; a yield
// of few runs said to be too few; each limit's capability apart by station and by reader, with
// its count, in the summary and on the page alike; the page's title; the axes' round scales and
// a day's label.
#include "records/Capability.h"
#include "records/ChartAxes.h"
#include "records/HtmlReport.h"
#include "records/RecordQuery.h"
#include "records/ReportTally.h"

#include "support/FakedWeek.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

namespace {

using testing_support::ExpectedOf;
using testing_support::FakedWeek;

// Two bounds give Cpk and Cp, an upper one alone Cpu, a lower one alone Cpl, each against the
// textbook's figure of the same values; fewer than two values, or values with no spread, give
// none and say why.
TEST(Capability, EachBoundGetsItsIndexOrSaysWhyNot) {
    using Index = records::Capability::Index;
    using Missing = records::Capability::Missing;
    const std::vector<double> spread = {3.1, 2.8, 3.4, 2.9, 3.3, 3.0, 2.7, 3.2};
    const struct {
        std::vector<double> values;
        std::optional<double> low, high;
        Index index;
        Missing missing;
        const char* text; // CapabilityText's, the figures left out
    } cases[] = {
        {spread, 1.0, 9.0, Index::Cpk, Missing::No, "Cpk %, Cp % (n 8)"},
        {spread, 2.5, 40.0, Index::Cpk, Missing::No, "Cpk %, Cp % (n 8)"},
        {spread, std::nullopt, 4.0, Index::Cpu, Missing::No, "Cpu %, upper limit alone (n 8)"},
        {spread, 2.0, std::nullopt, Index::Cpl, Missing::No, "Cpl %, lower limit alone (n 8)"},
        {spread, std::nullopt, 2.0, Index::Cpu, Missing::No, "Cpu %, upper limit alone (n 8)"},
        {{3.1}, 1.0, 9.0, Index::Cpk, Missing::TooFew, "Cpk: too few values (n 1)"},
        {{}, std::nullopt, 9.0, Index::Cpu, Missing::TooFew, "Cpu: too few values (n 0)"},
        {{5, 5, 5},
         1.0,
         9.0,
         Index::Cpk,
         Missing::NoSpread,
         "Cpk: no spread: every value 5.00 ms (n 3)"},
        {spread, std::nullopt, std::nullopt, Index::None, Missing::NoBound,
         "capability: no bound (n 8)"},
    };
    for (const auto& c : cases) {
        records::Spread s;
        for (const double v : c.values)
            s.Add(v);
        const records::Capability got = records::CapabilityOf(s, c.low, c.high);
        EXPECT_EQ(got.index, c.index) << c.text;
        EXPECT_EQ(got.missing, c.missing) << c.text;
        EXPECT_EQ(got.n, static_cast<long>(c.values.size()));
        std::string expected = c.text;
        if (c.missing == Missing::No) {
            // The textbook's figure: the nearer bound's distance from the mean in three sample
            // standard deviations; Cp the bounds' distance in six.
            double mean = 0, squares = 0;
            for (const double v : c.values)
                mean += v / static_cast<double>(c.values.size());
            for (const double v : c.values)
                squares += (v - mean) * (v - mean);
            const double sd = std::sqrt(squares / static_cast<double>(c.values.size() - 1));
            const double upper = c.high ? (*c.high - mean) / (3 * sd) : INFINITY,
                         lower = c.low ? (mean - *c.low) / (3 * sd) : INFINITY;
            EXPECT_NEAR(got.value, std::min(upper, lower), 1e-9) << c.text;
            expected.replace(expected.find('%'), 1, records::FigureText(std::min(upper, lower)));
            if (c.index == Index::Cpk) {
                EXPECT_NEAR(got.cp, (*c.high - *c.low) / (6 * sd), 1e-9);
                expected.replace(expected.find('%'), 1,
                                 records::FigureText((*c.high - *c.low) / (6 * sd)));
            }
        }
        EXPECT_EQ(records::CapabilityText(got, s, "ms"), expected);
    }
}

// A yield of fewer than 30 runs says how many it is of and that they are too few to judge by;
// from 30 on it stands alone.
TEST(Capability, AYieldOfFewRunsSaysItIsTooFew) {
    const struct {
        long part, whole;
        const char* text;
    } cases[] = {
        {12, 12, "100.0 % (12 runs: too few to judge)"},
        {1, 1, "100.0 % (1 run: too few to judge)"},
        {28, 29, "96.6 % (29 runs: too few to judge)"},
        {30, 30, "100.0 %"},
        {410, 420, "97.6 %"},
        {0, 0, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(records::YieldText(c.part, c.whole, records::Counted(c.whole, "run", "runs")),
                  c.text)
            << c.part << " of " << c.whole;
}

// A week of five stations, one reader wearing out: each limit's capability pooled, by station
// and by reader, with its n, in the summary and on the page, each as the textbook gives it of
// the records; the worn reader's figure below 1 and its neighbour's above 1.33; the station of
// 12 runs says its yield is too few to judge.
TEST(Capability, EachStationAndReaderHasItsOwnCapability) {
    const std::vector<records::RunRecord> runs = FakedWeek();
    ASSERT_EQ(runs.size(), 590u);
    records::SummaryTally summary;
    records::ReportTally report;
    for (const records::RunRecord& r : runs) {
        summary.Add(records::Digest(r), records::Figures(r));
        report.Add(r);
    }
    const std::string text = summary.Text(), page = report.Html(report.Title());
    const testing_support::ShownFigures said = testing_support::SummaryFigures(text),
                                        drawn = testing_support::PageFigures(page);
    struct Group {
        const char* part;
        std::string name; // as shown: "(none)" for no reader
        std::function<bool(const records::RunRecord&)> kept;
    };
    std::vector<Group> groups = {{"all", "all runs", [](const auto&) { return true; }}};
    for (const char* station : {"line-1", "line-2", "line-3", "line-4", "line-5"})
        groups.push_back({"station", station,
                          [station](const records::RunRecord& r) { return r.station == station; }});
    for (const std::string reader :
         {"KS250001", "KS250002", "KS250003", "KS250004", "", "KS250006"})
        groups.push_back(
            {"reader", reader.empty() ? "(none)" : reader,
             [reader](const records::RunRecord& r) { return r.readerSerial == reader; }});
    const struct {
        const char* limit;
        const char* index;
    } limits[] = {
        {"read-time", "Cpu"}, {"answer-time", "Cpk"}, {"card-after", "Cpl"}, {"warm-up", "Cpk"}};
    long rows = 0;
    for (const auto& l : limits)
        for (const Group& g : groups) {
            const testing_support::ExpectedFigure e = ExpectedOf(runs, l.limit, g.kept);
            const std::string key = std::string(l.limit) + "|" + g.part + "|" + g.name;
            // A limit a group never measured has no row.
            if (e.n == 0) {
                EXPECT_EQ(said.count(key), 0u) << key;
                EXPECT_EQ(drawn.count(key), 0u) << key;
                continue;
            }
            ++rows;
            for (const auto* shown : {&said, &drawn}) {
                const char* where = shown == &said ? "summary" : "page";
                ASSERT_EQ(shown->count(key), 1u) << where << ": " << key << "\n" << text;
                const testing_support::ShownFigure& f = shown->at(key);
                EXPECT_EQ(f.n, e.n) << where << ": " << f.line;
                EXPECT_EQ(f.index, l.index) << where << ": " << f.line;
                if (e.index)
                    EXPECT_NEAR(std::stod(f.figure), *e.index, 0.0051) << where << ": " << f.line;
                else
                    EXPECT_EQ(f.figure, e.n < 2 ? "too few values"
                                                : "no spread: every value " +
                                                      records::FigureText(e.mean) + " ms")
                        << where << ": " << f.line;
            }
        }
    EXPECT_EQ(rows, 3 * 12 + 3) << "every group measured the three limits; warm-up, once";
    // The worn reader shows apart from its station's other reader, and from the pool.
    const auto cpu = [&](const std::string& key) { return std::stod(said.at(key).figure); };
    EXPECT_LT(cpu("read-time|reader|KS250004"), 1.0);
    EXPECT_GT(cpu("read-time|reader|KS250003"), 1.33);
    EXPECT_LT(cpu("read-time|station|line-3"), cpu("read-time|station|line-1"));
    EXPECT_NE(text.find("capability of read-time (at most 40 ms): Cpu "), std::string::npos)
        << text;
    EXPECT_NE(text.find("capability of card-after (at least 0.5 ms): Cpl "), std::string::npos);
    EXPECT_NE(text.find(", upper limit alone (n 72)"), std::string::npos);
    EXPECT_NE(text.find(", lower limit alone (n 145)"), std::string::npos);
    EXPECT_NE(page.find("<caption>Capability Cpu, upper limit alone, against at most 40 ms"),
              std::string::npos);
    EXPECT_NE(page.find("<caption>Capability Cpl, lower limit alone, against at least 0.5 ms"),
              std::string::npos);
    // line-5's 12 runs are too few to judge its yield by, in the summary and on the page; the
    // week's 590 are not.
    const size_t line5 = text.find("  line-5: runs 12, ");
    ASSERT_NE(line5, std::string::npos) << text;
    EXPECT_NE(
        text.substr(line5, text.find('\n', line5) - line5).find(" % (12 runs: too few to judge)"),
        std::string::npos)
        << text;
    EXPECT_EQ(text.substr(0, text.find('\n')).find("too few"), std::string::npos) << text;
    const size_t row = page.find("<td>station</td><td>line-5</td>");
    ASSERT_NE(row, std::string::npos);
    EXPECT_NE(
        page.substr(row, page.find("</tr>", row) - row).find(" % (12 runs: too few to judge)"),
        std::string::npos);
}

// The page's title says the stations, the local days of the first and the last run, and the
// plans by name and revision; never where the records came from.
TEST(Capability, ThePagesTitleNamesStationsDaysAndPlans) {
    putenv(const_cast<char*>("TZ=UTC0")); // local days are UTC's
    tzset();
    const auto run = [](const char* station, const char* start, const char* plan,
                        const char* revision) {
        records::RunRecord r;
        r.runId = records::NewRunId(1796623200000);
        r.station = station;
        r.start = r.end = start;
        r.plan.name = plan;
        r.plan.revision = revision;
        return r;
    };
    const struct {
        std::vector<records::RunRecord> runs;
        const char* title;
    } cases[] = {
        {{run("line-2", "2026-12-07T09:00:00.000Z", "Card check", "7"),
          run("line-1", "2026-12-13T17:00:00.000Z", "Card check", "8")},
         "KAMPLO-IC Test station report: line-1, line-2, 2026-12-07 to 2026-12-13 (UTC), plans "
         "Card check revision 7, Card check revision 8"},
        {{run("line-1", "2026-12-07T09:00:00.000Z", "Card check", "7"),
          run("line-1", "2026-12-07T10:00:00.000Z", "", "")},
         "KAMPLO-IC Test station report: line-1, 2026-12-07 (UTC), plan Card check revision 7 and "
         "runs with no plan"},
        {{run("bench", "2026-12-07T09:00:00.000Z", "", "")},
         "KAMPLO-IC Test station report: bench, 2026-12-07 (UTC), no plan"},
        {{run("s1", "2026-12-07T09:00:00.000Z", "", ""),
          run("s2", "2026-12-07T09:00:00.000Z", "", ""),
          run("s3", "2026-12-07T09:00:00.000Z", "", ""),
          run("s4", "2026-12-07T09:00:00.000Z", "", ""),
          run("s5", "2026-12-07T09:00:00.000Z", "", ""),
          run("s6", "2026-12-07T09:00:00.000Z", "", ""),
          run("s7", "2026-12-07T09:00:00.000Z", "", "")},
         "KAMPLO-IC Test station report: s1, s2, s3, s4, s5 and 2 more stations, 2026-12-07 (UTC), "
         "no plan"},
        {{}, "KAMPLO-IC Test station report: no runs"},
    };
    for (const auto& c : cases) {
        records::ReportTally tally;
        for (const records::RunRecord& r : c.runs)
            tally.Add(r);
        EXPECT_EQ(tally.Title(), c.title);
        const std::string page = tally.Html(tally.Title());
        EXPECT_NE(page.find("<title>" + records::HtmlEscaped(c.title) + "</title>"),
                  std::string::npos);
        EXPECT_NE(page.find("<h1>" + records::HtmlEscaped(c.title) + "</h1>"), std::string::npos);
    }
}

// An axis ends on round values, in steps of 1, 2 or 5 times a power of ten; a day's label has
// its weekday.
TEST(Capability, AxesEndOnRoundValues) {
    const struct {
        double low, high;
        double from, to, step;
        const char* lastTick;
    } cases[] = {
        {0, 37, 0, 40, 10, "40"},     {0, 1, 0, 1, 0.2, "1.0"},         {0, 100, 0, 100, 20, "100"},
        {0.8, 41.7, 0, 50, 10, "50"}, {2.3, 2.9, 2.2, 3.0, 0.2, "3.0"}, {5, 5, 5, 5.5, 0.1, "5.5"},
    };
    for (const auto& c : cases) {
        const records::Scale s = records::ScaleOf(c.low, c.high, c.low == 0.8 ? 8 : 5);
        EXPECT_NEAR(s.from, c.from, 1e-9) << c.low << ".." << c.high;
        EXPECT_NEAR(s.to, c.to, 1e-9) << c.low << ".." << c.high;
        EXPECT_NEAR(s.step, c.step, 1e-9) << c.low << ".." << c.high;
        EXPECT_EQ(records::TickText(s.to, s), c.lastTick);
    }
    // Values a double barely holds, or barely tells apart, still give a scale of a few ticks,
    // and every value a bin of it.
    for (const auto& [low, high] : {std::pair{-1.7e308, 1.7e308}, std::pair{1e20, 1e20 + 16384},
                                    std::pair{4.9e-324, 1e-323}}) {
        const records::Scale s = records::ScaleOf(low, high);
        EXPECT_GT(s.step, 0) << low << ".." << high;
        EXPECT_GE(s.Ticks(), 1) << low << ".." << high;
        EXPECT_LE(s.Ticks(), 100) << low << ".." << high;
        EXPECT_LT(s.Bin(high, 40), 40u);
        EXPECT_EQ(s.Bin(std::nan(""), 40), 0u);
    }
    EXPECT_EQ(records::PeriodLabel("2026-12-07", 10), "Mon 12-07");
    EXPECT_EQ(records::PeriodLabel("2026-12-13", 10), "Sun 12-13");
    EXPECT_EQ(records::PeriodLabel("2027-01-01", 10), "Fri 01-01");
    EXPECT_EQ(records::PeriodLabel("2026-12-07T09", 13), "09:00");
    EXPECT_EQ(records::PeriodLabel("2026-1", 10), "2026-1");
}

} // namespace
