/*
 * Builds two kinds of HTML page as strings: the page of a single run (RunPageHtml) and the report
 * over many runs (ReportTally::Html). Both start from PageHead, which leaves the body open, and
 * close it themselves at the end. In between they append tables, folded blocks and SVG charts made
 * by small helpers that return finished markup. Text from the records is held raw until it is put
 * into the markup, and HtmlEscaped is applied at that point, once. Nothing here writes a file or
 * changes the tally: the counts have to be complete before Html is called.
 */
#include "HtmlReport.h"

#include "CapabilityTable.h"
#include "RecordQuery.h"
#include "StepTimeBuckets.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace records {
namespace {

// The chart's coarser columns over the same buckets.
const double ColumnTopsMs[] = {0.5, 1, 2, 5, 10, 20, 50, 100, 200, 500};
// One name more than ColumnTopsMs has tops: the last column has no top and takes what is above 500
// ms. A top added or removed needs its name added or removed at the same place, since Columns is
// counted from the names and the search in StepTimesChart relies on the difference of one.
const char* const ColumnNames[] = {"<0.5", "<1",   "<2",   "<5",   "<10", "<20",
                                   "<50",  "<100", "<200", "<500", "≥500"};
constexpr size_t Columns = sizeof ColumnNames / sizeof ColumnNames[0];

// Walks the buckets until the running count reaches the share q of all runs and answers with that
// bucket's top, so the figure is an upper edge and not an interpolated time. With counts 3, 5, 2
// and q 0.5, 5 runs are wanted: the first bucket gives 3, the second 8, and the top of the second
// is returned.
double Quantile(const std::vector<long>& buckets, double q) {
    long total = 0;
    for (long c : buckets)
        total += c;
    // Besides giving 0 for a step with no runs, this return keeps an empty vector from the last
    // line, where size() - 1 would wrap round.
    if (total == 0) return 0;
    const double wanted = q * static_cast<double>(total);
    long seen = 0;
    for (size_t b = 0; b < buckets.size(); ++b) {
        seen += buckets[b];
        if (static_cast<double>(seen) >= wanted) return BucketTopMs(b);
    }
    // For q up to 1 the loop has returned by now, as the running count ends at the total; this
    // answers a q above 1 with the last bucket.
    return BucketTopMs(buckets.size() - 1);
}

// Two decimals below 10 ms, none from there on: 1.5 gives 1.50 and 12.4 gives 12. The unit is left
// to the caller, since some tables have it in the column's head.
std::string Ms(double ms) {
    char text[32];
    std::snprintf(text, sizeof text, ms < 10 ? "%.2f" : "%.0f", ms);
    return text;
}

// An empty text for a whole of 0 keeps "nothing to measure" apart from a true 0.0 %, and avoids
// the division. 1 of 3 gives 33.3 %.
std::string Percent(long part, long whole) {
    if (whole == 0) return "";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %%",
                  100.0 * static_cast<double>(part) / static_cast<double>(whole));
    return text;
}

// One row of bars for each step, in the map's order. The horizontal places all come from `labels`
// and `cell`: column c starts at 60 + 56 * c, so the eleven columns make the drawing 676 wide.
std::string StepTimesChart(const std::map<std::string, std::vector<long>>& histogram) {
    const int cell = 56, rowHeight = 70, labels = 60;
    const int width = labels + cell * static_cast<int>(Columns);
    // At least one row's height is reserved, so an empty histogram still gives a drawing of 110
    // with its column heads.
    const int height = 40 + rowHeight * static_cast<int>(std::max<size_t>(1, histogram.size()));
    std::ostringstream svg;
    svg << "<svg id=\"step-times\" width=\"" << width << "\" height=\"" << height
        << "\" role=\"img\" aria-label=\"Time of each step\"><title>Time of each step, without "
        << "the waits for a card or a device</title>";
    for (size_t c = 0; c < Columns; ++c)
        svg << "<text x=\"" << labels + static_cast<int>(c) * cell
            << "\" y=\"12\" font-size=\"10\">" << HtmlEscaped(ColumnNames[c]) << "</text>";
    svg << "<text class=\"x-label\" x=\"" << labels << "\" y=\"26\" font-size=\"11\">step time "
        << "(ms); bars: runs</text>";
    int y = 36;
    for (const auto& [step, buckets] : histogram) {
        std::vector<long> counts(Columns);
        // Each fine bucket goes whole into the first column whose top is not below its own. A
        // bucket with its top at 3 ms passes 0.5, 1 and 2 and stops at the column of 5. The test
        // on c + 1 comes first: it ends the search at the last column, before ColumnTopsMs would
        // be read past its end.
        for (size_t b = 0; b < buckets.size(); ++b) {
            size_t c = 0;
            while (c + 1 < Columns && BucketTopMs(b) > ColumnTopsMs[c])
                ++c;
            counts[c] += buckets[b];
        }
        // At least 1, as the bar heights are divided by it: a step whose buckets are all 0 gets
        // bars of height 0.
        const long most = std::max(1L, *std::max_element(counts.begin(), counts.end()));
        svg << "<text x=\"0\" y=\"" << y + rowHeight / 2 << "\" font-size=\"12\">"
            << HtmlEscaped(step) << "</text>";
        for (size_t c = 0; c < Columns; ++c) {
            // The tallest bar is 54 high, which leaves room in the row for the count above it. The
            // product is taken before the whole-number division: 3 of 7 gives 162 / 7 = 23, where
            // dividing first would give 0. A count that is small beside the tallest (1 of 100)
            // still comes to height 0, and then only its number shows it.
            const int h = static_cast<int>((rowHeight - 16) * counts[c] / most);
            svg << "<rect class=\"bucket\" x=\"" << labels + static_cast<int>(c) * cell + 4
                << "\" y=\"" << y + rowHeight - 10 - h << "\" width=\"" << cell - 8
                << "\" height=\"" << h << "\" fill=\"#0072B2\"><title>" << HtmlEscaped(step) << " "
                << HtmlEscaped(ColumnNames[c]) << " ms: " << counts[c] << "</title></rect>";
            // Each row is scaled to its own tallest bar: the counts say what the heights mean.
            if (counts[c] > 0)
                svg << "<text class=\"count\" x=\""
                    << labels + static_cast<int>(c) * cell + cell / 2 << "\" y=\""
                    << y + rowHeight - 12 - h << "\" font-size=\"9\" "
                    << "text-anchor=\"middle\">" << counts[c] << "</text>";
        }
        y += rowHeight;
    }
    svg << "</svg>";
    return svg.str();
}

// A measurement's limit in words: what was wanted, or the bounds of a number.
std::string LimitOf(const Measurement& m) {
    std::string limit = m.expected;
    if (m.low) limit += "at least " + BoundText(*m.low) + " " + m.unit;
    // The comma is written only when a lower bound stands before it: bounds 1 and 5 in V give "at
    // least 1 V, at most 5 V", an upper bound alone just its own half. The std::string turns the
    // literal into something that can be joined with +.
    if (m.high)
        limit += (m.low ? ", " : "") + std::string("at most ") + BoundText(*m.high) + " " + m.unit;
    return limit;
}

// What a run's limits measured, a row each; empty for none.
std::string MeasurementsTable(const std::vector<Measurement>& measurements,
                              const char* attributes) {
    // With nothing returned for no measurements, FailedRun can append the result without asking;
    // RunPageHtml asks first, because it puts a heading above the table.
    if (measurements.empty()) return {};
    // `attributes` goes into the tag as it is, unescaped: callers pass a literal class or id, and
    // text from a record must not come in this way.
    std::string html = std::string("<table ") + attributes +
                       "><thead><tr><th>Name</th><th>Step</th><th>Value</th><th>Limit</th>"
                       "<th>Verdict</th></tr></thead><tbody>";
    for (const Measurement& m : measurements)
        html += "<tr class=\"measurement\"><td>" + HtmlEscaped(m.name) + "</td><td>" +
                HtmlEscaped(m.step) + "</td><td>" +
                HtmlEscaped(m.value + (m.unit.empty() ? "" : " " + m.unit)) + "</td><td>" +
                HtmlEscaped(LimitOf(m)) + "</td><td>" + (m.pass ? "pass" : "FAIL") + "</td></tr>";
    return html + "</tbody></table>";
}

// A failed run, folded: its facts in the summary line, its steps and lines inside.
std::string FailedRun(const RunRecord& r) {
    // The run's own reason stands only when no measurement failed. Otherwise the first failed one
    // replaces it with its value, which tells more in a folded line: a name of voltage, a value of
    // 4.2 and a unit of V give "voltage: 4.2 V". Numeric bounds are not repeated here; the table
    // inside the fold has them.
    std::string why = r.Reason();
    if (const Measurement* m = r.FirstFailed())
        why = m->name + ": " + m->value + (m->unit.empty() ? "" : " " + m->unit) +
              (m->expected.empty() ? "" : ", want " + m->expected);
    std::ostringstream html;
    // The details element folds and unfolds in the browser without a script, which the policy set
    // in PageHead would block.
    html << "<details class=\"failed-run\"><summary>" << HtmlEscaped(r.start) << " "
         << HtmlEscaped(r.station) << " card " << HtmlEscaped(r.cardId.empty() ? "-" : r.cardId)
         << " reader " << HtmlEscaped(r.readerSerial.empty() ? "-" : r.readerSerial) << ": "
         << HtmlEscaped(why) << "</summary><div class=\"run\"><p>Run <code>" << HtmlEscaped(r.runId)
         << "</code>" << (r.operatorName.empty() ? "" : ", operator " + HtmlEscaped(r.operatorName))
         << (r.plan.name.empty() ? ""
                                 : ", plan " + HtmlEscaped(r.plan.name) + " revision " +
                                       HtmlEscaped(r.plan.revision))
         << (r.restore.empty() ? "" : "; the card: " + HtmlEscaped(r.restore)) << "</p><ol>";
    for (const StepRecord& s : r.steps) {
        html << "<li class=\"step\"><b>" << HtmlEscaped(s.step) << "</b> "
             << HtmlEscaped(OutcomeWord(s.outcome)) << ", "
             << Ms(static_cast<double>(s.elapsedUs) / 1000) << " ms";
        if (!s.readerStatus.empty())
            html << ", status " << HtmlEscaped(s.readerStatus) << " "
                 << HtmlEscaped(s.statusMeaning);
        html << "<pre>";
        for (const std::string& line : s.lines)
            html << HtmlEscaped(line) << "\n";
        for (const std::string& note : s.notes)
            html << HtmlEscaped(note) << "\n";
        html << "</pre></li>";
    }
    html << "</ol>";
    html << MeasurementsTable(r.measurements, "class=\"measurements\"");
    html << "</div></details>";
    return html.str();
}

// The two yields have different bases: the first is counted over runs, the first-pass yield over
// cards. A name with no cards gets an empty last cell and no remark about too few. `part` is
// written unescaped into an attribute and a cell, so it has to be a literal word such as
// "station".
std::string YieldRows(const char* part, const std::map<std::string, Verdicts>& byName) {
    std::string rows;
    for (const auto& [name, v] : byName)
        rows += std::string("<tr class=\"yield-row\" data-part=\"") + part + "\"><td>" + part +
                "</td><td>" + HtmlEscaped(name.empty() ? "(none)" : name) + "</td><td>" +
                std::to_string(v.Runs()) + "</td><td>" + std::to_string(v.passed) + "</td><td>" +
                std::to_string(v.failed) + "</td><td>" +
                YieldText(v.passed, v.Runs(), JudgedRuns(v.Runs(), false)) + "</td><td>" +
                std::to_string(v.cards) + "</td><td>" + Percent(v.firstPassed, v.cards) +
                (v.cards > 0 && TooFewToJudge(v.cards) ? " (too few to judge)" : "") + "</td></tr>";
    return rows;
}

// The head of every page and its title: nothing from elsewhere, and nothing that runs.
std::string PageHead(const std::string& title) {
    // The policy refuses all that is not named after it, so the page's own style block needs the
    // style-src entry: without it the browser would ignore the rules below. The title is escaped
    // at both places it is used, and callers pass it raw.
    return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
           "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
           "style-src 'unsafe-inline'; img-src data:\"><title>" +
           HtmlEscaped(title) +
           "</title><style>"
           // A name with no space in it (a station's, a limit's) breaks where it must: a long
           // one would widen its table past the window and push the counts out of sight.
           "body{font-family:sans-serif;margin:24px;color:#222;overflow-wrap:anywhere}"
           "td{max-width:40em}"
           "h1{font-size:20px}h2{font-size:16px;margin-top:28px}h3{font-size:14px}"
           "table{border-collapse:collapse;font-size:12px}"
           "td,th{border:1px solid #bbb;padding:3px 6px;text-align:left;vertical-align:top}"
           "th{background:#eee}.totals span{margin-right:18px}"
           "details{margin:4px 0}summary{cursor:pointer}pre{margin:2px 0;font-size:11px}"
           "</style></head><body><h1>" +
           HtmlEscaped(title) + "</h1>";
}

// An empty value gives no row at all, so RunPageHtml can list the facts one after the other
// without testing each. Only the value is escaped; `name` is a literal.
std::string FactRow(const char* name, const std::string& value) {
    return value.empty()
               ? std::string()
               : std::string("<tr><th>") + name + "</th><td>" + HtmlEscaped(value) + "</td></tr>";
}

} // namespace

// Facts the run does not have drop out through FactRow, while the time and the exit status are
// always shown, a status of 0 too. The reason joins the verdict only for a failure, and the
// measurements and the frames get their headings only when there are some.
std::string RunPageHtml(const RunRecord& r, const std::string& title,
                        const std::vector<std::string>& frames) {
    std::ostringstream html;
    html << PageHead(title) << "<table id=\"run-facts\">" << FactRow("Run ID", r.runId)
         << FactRow("Verdict", std::string(VerdictWord(r.outcome)) +
                                   (IsFailure(r.outcome) ? " " + r.ReasonWithLimit() : ""))
         << FactRow("Station", r.station) << FactRow("Operator", r.operatorName)
         << FactRow("Start (UTC)", r.start) << FactRow("End (UTC)", r.end)
         << FactRow("Port", r.comPort > 0 ? "COM" + std::to_string(r.comPort) : std::string())
         << FactRow("Device", r.device) << FactRow("Reader", r.readerSerial)
         << FactRow("Reader version", r.readerVersion) << FactRow("Card", r.cardId)
         << FactRow("Plan", r.plan.name.empty() ? std::string()
                                                : r.plan.name + ", revision " + r.plan.revision +
                                                      " (SHA-256 " + r.plan.sha256 + ")")
         << FactRow("Time", Ms(static_cast<double>(r.elapsedUs) / 1000) + " ms")
         << FactRow("What the card holds", r.restore)
         << FactRow("Program", r.version.empty() ? "" : "kamplo-ic " + r.version)
         << FactRow("Exit status", std::to_string(r.exitStatus)) << "</table><h2>Steps</h2>"
         << "<table id=\"run-steps\"><thead><tr><th>Step</th><th>Outcome</th><th>Time (ms)</th>"
            "<th>What it learnt</th><th>Lines</th></tr></thead><tbody>";
    for (const StepRecord& s : r.steps) {
        std::string learnt;
        // Collects one line per fact the step has, in raw text: the whole is escaped once when the
        // row is written, and escaping here as well would show the entities themselves on the
        // page.
        const auto fact = [&learnt](const char* name, const std::string& value) {
            if (!value.empty()) learnt += std::string(name) + " " + value + "\n";
        };
        fact("serial", s.serialNumber);
        // A version that is absent and one that is empty both end as an empty text, which `fact`
        // drops.
        fact("version", s.version.value_or(""));
        fact("card", s.cardId);
        fact("data", s.blockData);
        fact("original", s.original);
        fact("pattern", s.pattern);
        fact("status", s.readerStatus + (s.statusMeaning.empty() ? "" : " " + s.statusMeaning));
        // Asks whether a wait was recorded, not whether it was above zero: a card that was there
        // at once shows as 0.
        if (s.cardWaitMs) fact("card after (ms)", std::to_string(*s.cardWaitMs));
        std::string lines;
        for (const std::string& line : s.lines)
            lines += line + "\n";
        for (const std::string& note : s.notes)
            lines += note + "\n";
        html << "<tr class=\"step\"><td>" << HtmlEscaped(s.step) << "</td><td>"
             << HtmlEscaped(OutcomeWord(s.outcome)) << "</td><td>"
             << Ms(static_cast<double>(s.elapsedUs) / 1000) << "</td><td><pre>"
             << HtmlEscaped(learnt) << "</pre></td><td><pre>" << HtmlEscaped(lines)
             << "</pre></td></tr>";
    }
    html << "</tbody></table>";
    if (!r.measurements.empty())
        html << "<h2>Measurements</h2>"
             << MeasurementsTable(r.measurements, "id=\"run-measurements\"");
    if (!frames.empty()) {
        // This literal does not pass through HtmlEscaped, so its arrows are written as entities by
        // hand; the frames below are escaped as they are added.
        html << "<h2>Frames</h2><p>As the run log kept them: the time (UTC), the way (-&gt; to the "
                "reader, &lt;- from it) and the bytes.</p><pre id=\"run-frames\">";
        for (const std::string& frame : frames)
            html << HtmlEscaped(frame) << "\n";
        html << "</pre>";
    }
    html << "</body></html>\n";
    return html.str();
}

// Quotes are replaced as well as the angle brackets, so the result fits an attribute's value as
// well as an element's text. It goes through the text once, byte by byte; the bytes of a UTF-8
// character beyond ASCII match no case and pass unchanged. It must be applied just once: a second
// call would escape the ampersands the first one put in.
std::string HtmlEscaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string ReportTally::Html(const std::string& title) const {
    // Failed is what remains after the passed and the interrupted: 10 runs with 7 passed and 1
    // interrupted leave 2. The yield below leaves the interrupted out of its base too, 7 of 9
    // here, and tells JudgedRuns whether there were any.
    const long failed = runs_ - passed_ - interrupted_;
    // One day: by hour; more: by day.
    const bool oneDay = days_.size() <= 1;
    // How much of a time text the charts work with: ten characters hold a date written yyyy-mm-dd,
    // thirteen reach to the hour. The maps given to the charts below are chosen by the same
    // `oneDay`, and length and map have to change together.
    const size_t length = oneDay ? 13 : 10;
    std::ostringstream html;
    html << PageHead(title) << "<p class=\"totals\"><span id=\"runs\">" << runs_ << " runs</span>"
         << "<span id=\"passed\">" << passed_ << " passed</span>"
         << "<span id=\"failed\">" << failed << " failed</span>"
         << "<span>" << interrupted_ << " interrupted</span>"
         << "<span id=\"yield\">yield "
         << YieldText(passed_, runs_ - interrupted_,
                      JudgedRuns(runs_ - interrupted_, interrupted_ > 0))
         << "</span><span id=\"first-pass-yield\">first-pass yield "
         << Percent(firstPassed_, cards_) << " of " << cards_ << (cards_ == 1 ? " card" : " cards")
         << (cards_ > 0 && TooFewToJudge(cards_) ? " (too few to judge)" : "") << "</span>"
         << "<span>" << HtmlEscaped(first_) << " to " << HtmlEscaped(last_) << "</span></p>"
         << "<h2>Yield</h2><p>Passed of the runs that ended with a verdict (a run the operator "
            "stopped has none); first-pass yield: of the cards tested, those that passed at "
            "their first test.</p><table id=\"yield-table\"><thead><tr><th>By</th><th>Name</th>"
            "<th>Runs</th><th>Passed</th><th>Failed</th><th>Yield</th><th>Cards</th>"
            "<th>First-pass yield</th></tr></thead><tbody>"
         << YieldRows("station", byStation_) << YieldRows("reader", byReader_)
         << YieldRows("operator", byOperator_);
    // Copied into the map type YieldRows takes; being ordered, it gives the rows of the days in
    // the order of their keys.
    std::map<std::string, Verdicts> days(byDay_.begin(), byDay_.end());
    html << YieldRows("day", days) << "</tbody></table>"
         << YieldChart("yield-by-station", "station", byStation_)
         << "<h2>Passed and failed over time</h2>"
         << OverTimeChart(oneDay ? byHour_ : byDay_, length) << "<h2>Failure rate by station</h2>"
         << TrendChart(oneDay ? stationByHour_ : stationByDay_, length)
         << "<h2>Failures by reason</h2>" << ParetoChart(byReason_)
         << "<h2>Time of each step</h2><p>Without the waits for a card or for the device.</p>"
         << StepTimesChart(stepTimes_)
         << "<table id=\"step-quantiles\"><thead><tr><th>Step</th><th>Runs</th><th>Median "
            "(ms)</th><th>p95 (ms)</th><th>p99 (ms)</th></tr></thead><tbody>";
    // The number of runs is the sum of the step's buckets, the same total Quantile works from. As
    // quantiles are bucket tops, the median and the p95 of a step are equal when both fall in one
    // bucket.
    for (const auto& [step, buckets] : stepTimes_) {
        long count = 0;
        for (long c : buckets)
            count += c;
        html << "<tr><td>" << HtmlEscaped(step) << "</td><td>" << count << "</td><td>"
             << Ms(Quantile(buckets, 0.5)) << "</td><td>" << Ms(Quantile(buckets, 0.95))
             << "</td><td>" << Ms(Quantile(buckets, 0.99)) << "</td></tr>";
    }
    html << "</tbody></table>";
    if (!numericLimits_.empty() || !textLimits_.empty()) {
        html << "<h2 id=\"limits\">Limits</h2>";
        int chart = 0;
        for (const auto& [name, n] : numericLimits_) {
            // at() throws when a limit has no entry: each name in numericLimits_ must have one in
            // spreads_ under the same name, or no page is made.
            const LimitSpreads& limit = spreads_.at(name);
            // Escaped here because it is joined to the figures below without further treatment;
            // HistogramChart gets the unit raw, from `limit`.
            const std::string unit = limit.unit.empty() ? "" : " " + HtmlEscaped(limit.unit);
            // Numbered and not made from the limit's name, which may hold spaces or quotes: the
            // first limit gets limit-0 and its table limit-0-capability. The number grows with
            // each limit, so no two charts share an id.
            const std::string id = "limit-" + std::to_string(chart++);
            html << "<h3>" << HtmlEscaped(name) << "</h3><p class=\"limit-figures\">" << limit.all.n
                 << " measured, " << n.failed << " failed; " << HtmlEscaped(BoundsText(limit))
                 << "; mean " << FigureText(limit.all.mean) << unit
                 << (limit.all.n > 1
                         ? ", standard deviation " + FigureText(limit.all.Deviation()) + unit
                         : std::string())
                 << "</p>" << CapabilityTable(id + "-capability", limit)
                 << HistogramChart(id, n.values, limit.low, limit.high, limit.unit);
        }
        for (const auto& [name, t] : textLimits_) {
            html << "<h3>" << HtmlEscaped(name) << "</h3><p class=\"limit-figures\">" << t.count
                 << " checked, " << t.failed << " failed; want " << HtmlEscaped(t.expected)
                 << "</p>";
            // A text limit that never failed has its line of counts and no table.
            if (t.failedValues.empty()) continue;
            std::vector<std::pair<std::string, long>> values(t.failedValues.begin(),
                                                             t.failedValues.end());
            // Most frequent first. Equal counts keep the order they were copied in, so the same
            // tally gives the same page: A 2, B 5, C 2 becomes B, A, C.
            std::stable_sort(values.begin(), values.end(),
                             [](const auto& a, const auto& b) { return a.second > b.second; });
            html << "<table class=\"failed-values\"><tr><th>Value that failed</th><th>Runs</th>"
                    "</tr>";
            for (const auto& [value, count] : values)
                html << "<tr><td>" << HtmlEscaped(value) << "</td><td>" << count << "</td></tr>";
            html << "</table>";
        }
    }
    html << "<h2>Failed runs</h2><div id=\"failed-runs\">";
    if (failures_.empty()) html << "<p>No failed runs.</p>";
    // Holds pointers into failures_, so that sorting moves no runs about. They stay valid because
    // this method does not change the map.
    std::vector<std::pair<std::string, const FailureGroup*>> groups;
    for (const auto& [reason, group] : failures_)
        groups.emplace_back(reason, &group);
    std::stable_sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) {
        return a.second->count > b.second->count;
    });
    for (const auto& [reason, group] : groups) {
        html << "<details class=\"failure-group\"><summary>" << HtmlEscaped(reason) << ": "
             << group->count << (group->count == 1 ? " run" : " runs") << "</summary>";
        // Backwards, so the run kept last comes first.
        for (auto run = group->runs.rbegin(); run != group->runs.rend(); ++run)
            html << FailedRun(*run);
        // A group counts all its runs but may keep fewer of them: with a count of 120 and 50 kept,
        // the line says 70 older runs. The size is cast so that the comparison and the difference
        // are made in signed numbers.
        if (group->count > static_cast<long>(group->runs.size()))
            html << "<p>and " << group->count - static_cast<long>(group->runs.size())
                 << " older runs (records --outcome lists them all)</p>";
        html << "</details>";
    }
    html << "</div></body></html>\n";
    return html.str();
}

} // namespace records
