/*
 * Draws the report's charts as SVG text, one function a chart, with no state kept between calls.
 * They go the same way: choose a Scale, let Frame open the svg element and draw the axes, add
 * ticks and marks, then the Legend and the closing tag. SVG's y grows downwards, so `base` is the
 * axis line and a bar of height h starts at base - h. `plot` is the length in pixels that the full
 * scale fills, upwards in most charts and across in YieldChart. Reasons, station names and units
 * pass through HtmlEscaped on their way into the markup.
 */
#include "ReportCharts.h"

#include "ChartAxes.h"
#include "HtmlReport.h"
#include "LocalTime.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <sstream>

namespace records {
namespace {

// These two also serve the histogram: Passed for its bars, Failed for its limit lines.
const char* const Passed = "#0072B2";
const char* const Failed = "#D55E00";
// For series: Okabe and Ito's colours, black last.
const char* const Series[] = {"#0072B2", "#D55E00", "#009E73", "#E69F00",
                              "#CC79A7", "#56B4E9", "#F0E442", "#000000"};
// The array's size over that of one pointer: 8, after which TrendChart starts the colours over.
constexpr size_t SeriesColours = sizeof Series / sizeof Series[0];

// Rounds rather than cuts the decimals: 66.666 with 1 gives 66.7.
std::string Number(double v, int decimals = 0) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    return text;
}

// The frame every chart shares: its title, the axes and their labels.
std::string Frame(const std::string& id, int width, int height, const std::string& title,
                  const std::string& xLabel, const std::string& yLabel, int left, int bottom) {
    // The svg element is left open: the chart appends its marks and must close it. The axes cross
    // at x = left and y = height - bottom, so a chart has to place its marks by the same two
    // numbers.
    std::ostringstream svg;
    svg << "<svg id=\"" << id << "\" width=\"" << width << "\" height=\"" << height
        << "\" role=\"img\" aria-label=\"" << HtmlEscaped(title) << "\"><title>"
        << HtmlEscaped(title) << "</title>"
        << "<line x1=\"" << left << "\" y1=\"" << height - bottom << "\" x2=\"" << width - 10
        << "\" y2=\"" << height - bottom << "\" stroke=\"#555\"/>"
        << "<line x1=\"" << left << "\" y1=\"10\" x2=\"" << left << "\" y2=\"" << height - bottom
        << "\" stroke=\"#555\"/>"
        << "<text class=\"x-label\" x=\"" << (left + width) / 2 << "\" y=\"" << height - 4
        << "\" font-size=\"11\" text-anchor=\"middle\">" << HtmlEscaped(xLabel) << "</text>"
        << "<text class=\"y-label\" x=\"12\" y=\"" << (height - bottom) / 2
        << "\" font-size=\"11\" text-anchor=\"middle\" transform=\"rotate(-90 12 "
        << (height - bottom) / 2 << ")\">" << HtmlEscaped(yLabel) << "</text>";
    return svg.str();
}

// Entries stand one under another, 14 px apart, from y down. A name's baseline lies 9 px below the
// top of its 10 px square, which sets the two level.
std::string Legend(const std::vector<std::pair<std::string, std::string>>& entries, int x, int y) {
    std::ostringstream svg;
    for (const auto& [name, colour] : entries) {
        svg << "<g class=\"legend\"><rect x=\"" << x << "\" y=\"" << y << "\" width=\"10\" "
            << "height=\"10\" fill=\"" << colour << "\"/><text x=\"" << x + 14 << "\" y=\"" << y + 9
            << "\" font-size=\"11\">" << HtmlEscaped(name) << "</text></g>";
        y += 14;
    }
    return svg.str();
}

} // namespace

// `length` is the number of characters in a period's key: 13 is labelled as hours, anything else
// as days. Bars are placed by their index in key order and not by time, so a period without an
// entry leaves no gap.
std::string OverTimeChart(const PeriodVerdicts& byPeriod, size_t length) {
    // Starts at 1 so that the axis has a height even when there are no runs.
    long most = 1;
    for (const auto& [period, v] : byPeriod)
        most = std::max(most, v.Runs());
    const int width = 760, height = 250, left = 50, bottom = 46;
    const int bars = static_cast<int>(std::max<size_t>(1, byPeriod.size()));
    // 600 px are shared out, with 3 to 60 for a bar: 100 bars get 6 each, while 7 are held to 60
    // instead of 85.
    const int slot = std::max(3, std::min(60, (width - left - 110) / bars));
    const int base = height - bottom, plot = height - bottom - 24;
    const Scale runs = CountScale(most);
    // 180 px stand for runs.to: on an axis that ends at 20, 5 runs are 45 px high.
    const auto heightOf = [&](long count) {
        return static_cast<int>(plot * static_cast<double>(count) / runs.to);
    };
    std::ostringstream svg;
    svg << Frame("pass-fail-over-time", width, height, "Passed and failed runs over time",
                 (length == 13 ? "hour (" : "day (") + ZoneLabel() + ")", "runs", left, bottom)
        << VerticalTicks(runs, left, base, plot, "");
    int i = 0;
    // Thins the labels of a long axis: 30 bars give 30 / 12 = 2, a label under every second bar,
    // while fewer than 24 give 1, a label under each.
    const int labelEvery = std::max(1, bars / 12);
    for (const auto& [period, v] : byPeriod) {
        const int x = left + i * slot + 2, w = std::max(2, slot - 3);
        const int passH = heightOf(v.passed), failH = heightOf(v.failed);
        // The failed runs stand on top of the passed ones: with the base at 204, 90 px passed and
        // 45 px failed, the two rectangles begin at y 114 and 69.
        svg << "<rect class=\"passed\" x=\"" << x << "\" y=\"" << base - passH << "\" width=\"" << w
            << "\" height=\"" << passH << "\" fill=\"" << Passed << "\"><title>"
            << HtmlEscaped(period) << ": " << v.passed << " passed</title></rect>"
            << "<rect class=\"failed\" x=\"" << x << "\" y=\"" << base - passH - failH
            << "\" width=\"" << w << "\" height=\"" << failH << "\" fill=\"" << Failed
            << "\"><title>" << HtmlEscaped(period) << ": " << v.failed << " failed</title></rect>";
        if (i % labelEvery == 0) svg << TickAt(x + w / 2, base, PeriodLabel(period, length));
        ++i;
    }
    svg << Legend({{"passed", Passed}, {"failed", Failed}}, width - 100, 14) << "</svg>";
    return svg.str();
}

std::string ParetoChart(const std::map<std::string, long>& byReason) {
    std::vector<std::pair<std::string, long>> reasons(byReason.begin(), byReason.end());
    // The cumulative line needs the largest count first, or it would not rise steeply and then
    // flatten. Equal counts keep the map's order by name.
    std::stable_sort(reasons.begin(), reasons.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    long total = 0, most = 1;
    for (const auto& [reason, count] : reasons) {
        total += count;
        most = std::max(most, count);
    }
    const int width = 760, height = 300, left = 50, bottom = 110, right = 60;
    const int n = static_cast<int>(std::max<size_t>(1, reasons.size()));
    // 650 px are shared out, with 8 to 80 for a reason: 13 reasons get 50 each, while 5 are held
    // to 80.
    const int slot = std::max(8, std::min(80, (width - left - right) / n));
    const int base = height - bottom, plot = height - bottom - 20;
    // Two scales over the same 170 px: the bars are measured in runs against the left axis, the
    // points in percent against the right one.
    const Scale runs = CountScale(most), share = ScaleOf(0, 100);
    std::ostringstream svg;
    svg << Frame("failures-by-reason", width, height, "Failures by reason (Pareto)", "reason",
                 "failed runs", left, bottom)
        << VerticalTicks(runs, left, base, plot, "") << "<line x1=\"" << width - right << "\" y1=\""
        << base - plot << "\" x2=\"" << width - right << "\" y2=\"" << base
        << "\" stroke=\"#555\"/>" << VerticalTicks(share, width - right, base, plot, " %", true);
    if (reasons.empty())
        svg << "<text x=\"" << left + 10 << "\" y=\"40\" font-size=\"12\">No failures.</text>";
    std::string points;
    long cumulative = 0;
    int i = 0;
    for (const auto& [reason, count] : reasons) {
        const int x = left + i * slot + 3, w = std::max(3, slot - 6);
        const int h = static_cast<int>(plot * static_cast<double>(count) / runs.to);
        cumulative += count;
        // Counts of 6, 3 and 1 give 60, 90 and 100 percent, which puts the points at y 88, 37 and
        // 20 with the base at 190. Without reasons the loop does not run, so a total of 0 is not
        // divided by.
        const double percent = 100.0 * static_cast<double>(cumulative) / static_cast<double>(total);
        const int cy = base - static_cast<int>(plot * percent / 100.0);
        points += std::to_string(x + w / 2) + "," + std::to_string(cy) + " ";
        svg << "<rect class=\"reason\" x=\"" << x << "\" y=\"" << base - h << "\" width=\"" << w
            << "\" height=\"" << h << "\" fill=\"" << Failed << "\"><title>" << HtmlEscaped(reason)
            << ": " << count << "</title></rect>"
            << "<text x=\"" << x + w / 2 << "\" y=\"" << base + 10
            << "\" font-size=\"10\" text-anchor=\"end\" transform=\"rotate(-40 " << x + w / 2 << " "
            << base + 10 << ")\">" << HtmlEscaped(reason) << " (" << count << ")</text>"
            << "<circle class=\"cumulative-point\" cx=\"" << x + w / 2 << "\" cy=\"" << cy
            << "\" r=\"3\" fill=\"#000\" data-percent=\"" << Number(percent, 1) << "\"><title>"
            << Number(percent, 1) << " % of the failures</title></circle>";
        ++i;
    }
    // Comes after the bars because SVG paints in document order and the line must lie over them.
    if (!points.empty())
        svg << "<polyline class=\"cumulative\" points=\"" << points
            << "\" fill=\"none\" stroke=\"#000\" stroke-width=\"1.5\"/>";
    svg << Legend({{"failed runs", Failed}, {"cumulative share", "#000"}}, width - 210, 14)
        << "</svg>";
    return svg.str();
}

std::string TrendChart(const std::map<std::string, PeriodVerdicts>& bySeries, size_t length) {
    // The periods of all stations together, sorted and without repeats, so that a period has the
    // same x on every station's line.
    std::set<std::string> periods;
    for (const auto& [series, byPeriod] : bySeries)
        for (const auto& [period, v] : byPeriod)
            periods.insert(period);
    const std::vector<std::string> axis(periods.begin(), periods.end());
    double worst = 5.0; // percent at the top, at least 5 %
    for (const auto& [series, byPeriod] : bySeries)
        for (const auto& [period, v] : byPeriod)
            if (v.Runs() > 0)
                worst = std::max(worst, 100.0 * static_cast<double>(v.failed) /
                                            static_cast<double>(v.Runs()));
    // A worst rate of 2 % asks for an axis of 0 to 5, one of 37 % for 0 to 37. The scale may end
    // higher on a round value, so the points below are divided by rate.to and not by `worst`.
    const Scale rate = ScaleOf(0, std::min(100.0, worst));
    const int width = 760, height = 260, left = 50, bottom = 46, right = 140;
    const int base = height - bottom, plot = height - bottom - 24;
    // 560 px lie between the first period and the last: 8 periods have 7 gaps of 80. A single
    // period has no gap to divide by and stands at the left end.
    const double step = axis.size() > 1 ? static_cast<double>(width - left - right - 10) /
                                              static_cast<double>(axis.size() - 1)
                                        : 0.0;
    std::ostringstream svg;
    svg << Frame("failure-trend", width, height, "Failure rate over time, by station",
                 (length == 13 ? "hour (" : "day (") + ZoneLabel() + ")", "failed runs (%)", left,
                 bottom)
        << VerticalTicks(rate, left, base, plot, " %");
    const int labelEvery = std::max(1, static_cast<int>(axis.size()) / 12);
    // The ticks use the points' own formula, left + 5 + step * i, so that a label stands under its
    // period. Change both together.
    for (size_t i = 0; i < axis.size(); ++i)
        if (static_cast<int>(i) % labelEvery == 0)
            svg << TickAt(left + 5 + static_cast<int>(step * static_cast<double>(i)), base,
                          PeriodLabel(axis[i], length));
    std::vector<std::pair<std::string, std::string>> legend;
    size_t colour = 0;
    for (const auto& [series, byPeriod] : bySeries) {
        // The colours repeat past the eighth station, so the ninth shares the first one's.
        const char* c = Series[colour++ % SeriesColours];
        legend.emplace_back(series.empty() ? "(none)" : series, c);
        std::string points, marks;
        for (size_t i = 0; i < axis.size(); ++i) {
            const auto it = byPeriod.find(axis[i]);
            // A period in which the station had no runs is left out and not drawn as 0 %, which
            // would read as a period without failures. The line then joins the points on either
            // side.
            if (it == byPeriod.end() || it->second.Runs() == 0) continue;
            const double percent = 100.0 * static_cast<double>(it->second.failed) /
                                   static_cast<double>(it->second.Runs());
            // On an axis that ends at 20 %, a rate of 10 % lies half of 190 px above the base at
            // 214, at y 119.0.
            const std::string x = Number(left + 5 + step * static_cast<double>(i), 1),
                              y = Number(base - plot * percent / rate.to, 1);
            points += x + "," + y + " ";
            // A line of one point draws nothing: a station with runs in one period alone (a
            // report of an hour, a station that ran one day of the week) is a mark.
            marks += "<circle class=\"trend-point\" cx=\"" + x + "\" cy=\"" + y +
                     "\" r=\"3\" fill=\"" + c + "\"><title>" +
                     HtmlEscaped(series.empty() ? "(none)" : series) + " " + HtmlEscaped(axis[i]) +
                     ": " + Number(percent, 1) + " % failed</title></circle>";
        }
        svg << "<polyline class=\"trend\" data-series=\"" << HtmlEscaped(series) << "\" points=\""
            << points << "\" fill=\"none\" stroke=\"" << c << "\" stroke-width=\"2\"/>" << marks;
    }
    svg << Legend(legend, width - right + 10, 14) << "</svg>";
    return svg.str();
}

std::string HistogramChart(const std::string& id, const std::map<double, long>& values,
                           const std::optional<double>& low, const std::optional<double>& high,
                           const std::string& unit) {
    // The map is sorted, so its two ends are the least and the greatest value. Without values the
    // axis starts out as 0 to 1.
    double lo = values.empty() ? 0 : values.begin()->first;
    double hi = values.empty() ? 1 : values.rbegin()->first;
    // The axis takes in the bounds, and ends on round values on either side.
    if (low) lo = std::min(lo, *low);
    if (high) hi = std::max(hi, *high);
    const Scale x = ScaleOf(lo, hi, 8);
    constexpr int Bins = 40;
    std::vector<long> bins(Bins);
    // A value's whole count goes into one bin. The index is not checked here, so Bin must give 0
    // to 39.
    for (const auto& [value, count] : values)
        bins[x.Bin(value, Bins)] += count;
    const long most = std::max(1L, *std::max_element(bins.begin(), bins.end()));
    const int width = 520, height = 210, left = 50, bottom = 44;
    // 450 px over 40 bins round down to 11 each, so the bins fill 440 px. Ticks and limit lines
    // take Bins * slot as their width too, or they would drift from the bars.
    const int base = height - bottom, plot = height - bottom - 20,
              slot = (width - left - 20) / Bins;
    const Scale runs = CountScale(most, 4);
    const auto xOf = [&](double v) {
        // The share is held between 0 and 1, and one that is not a number fails the test and
        // becomes 0, so that lround gets a value it can round. On an axis from 0 to 10, 2.5 lies
        // 110 px right of the left axis.
        const double share = (v - x.from) / x.Span(), at = share >= 0 ? std::min(share, 1.0) : 0;
        return left + static_cast<int>(std::lround(at * Bins * slot));
    };
    std::ostringstream svg;
    svg << Frame(id, width, height, "Measured values",
                 unit.empty() ? "measured value" : "measured value (" + unit + ")", "runs", left,
                 bottom)
        << VerticalTicks(runs, left, base, plot, "")
        << HorizontalTicks(x, left, base, Bins * slot, unit.empty() ? "" : " " + unit);
    for (int b = 0; b < Bins; ++b) {
        const int h =
            static_cast<int>(plot * static_cast<double>(bins[static_cast<size_t>(b)]) / runs.to);
        // A pixel is left free on either side, 9 of 11 being filled, so that neighbouring bars
        // stay apart.
        svg << "<rect class=\"bin\" x=\"" << left + b * slot + 1 << "\" y=\"" << base - h
            << "\" width=\"" << std::max(1, slot - 2) << "\" height=\"" << h << "\" fill=\""
            << Passed << "\"/>";
    }
    // A bound that was not given draws no line. The axis was widened to take in the bounds, so a
    // line stands in its true place even when no value comes near it.
    for (const auto& [bound, name] : {std::pair{low, "low"}, std::pair{high, "high"}})
        if (bound)
            svg << "<line class=\"limit\" data-limit=\"" << name << "\" x1=\"" << xOf(*bound)
                << "\" y1=\"14\" x2=\"" << xOf(*bound) << "\" y2=\"" << base << "\" stroke=\""
                << Failed << "\" stroke-dasharray=\"4 3\" stroke-width=\"2\"><title>" << name
                << " limit " << BoundText(*bound) << " " << HtmlEscaped(unit) << "</title></line>";
    svg << Legend({{"runs", Passed}, {"limit", Failed}}, width - 70, 14) << "</svg>";
    return svg.str();
}

} // namespace records

namespace records {

// Draws a row for each name with up to two bars lying from the left axis. `part` is the word for
// what the names are, and goes into the title and along the vertical axis.
std::string YieldChart(const std::string& id, const std::string& part,
                       const std::map<std::string, Verdicts>& byName) {
    const int left = 130, rowHeight = 34, width = 760, bottom = 40;
    const int rows = static_cast<int>(std::max<size_t>(1, byName.size()));
    // The chart grows with its rows: 3 names make 30 + 3 * 34 + 40 = 172 px. Across, 480 px stand
    // for 100 %, so a yield of 87.5 % is a bar of 420 px.
    const int height = 30 + rows * rowHeight + bottom, plot = width - left - 150;
    const char* const FirstPass = "#009E73";
    std::ostringstream svg;
    svg << Frame(id, width, height, "Yield and first-pass yield by " + part, "yield (%)", part,
                 left, bottom);
    svg << HorizontalTicks(ScaleOf(0, 100), left, height - bottom, plot, " %");
    int y = 24;
    for (const auto& [name, v] : byName) {
        const std::string shown = name.empty() ? "(none)" : name;
        svg << "<text x=\"" << left - 6 << "\" y=\"" << y + 16
            << "\" font-size=\"11\" text-anchor=\"end\">" << HtmlEscaped(shown) << "</text>";
        // The two bars have different wholes: runs for the yield, cards for the first-pass yield.
        // The second lies 14 px lower, which leaves 2 px below the first one's 12.
        const struct {
            const char* kind;
            long part, whole;
            const char* colour;
            int dy;
        } bars[] = {{"yield", v.passed, v.Runs(), Passed, 0},
                    {"first-pass-yield", v.firstPassed, v.cards, FirstPass, 14}};
        for (const auto& bar : bars) {
            // With nothing to divide by, the bar is left out while the name keeps its row, so that
            // missing data does not pass for a yield of 0 %.
            if (bar.whole == 0) continue;
            const double percent =
                100.0 * static_cast<double>(bar.part) / static_cast<double>(bar.whole);
            svg << "<rect class=\"" << bar.kind << "\" x=\"" << left << "\" y=\"" << y + bar.dy
                << "\" width=\"" << static_cast<int>(plot * percent / 100) << "\" height=\"12\" "
                << "fill=\"" << bar.colour << "\" data-percent=\"" << Number(percent, 1)
                << "\"><title>" << HtmlEscaped(shown) << ": " << bar.kind << " "
                << Number(percent, 1) << " %</title></rect>";
        }
        y += rowHeight;
    }
    svg << Legend({{"yield", Passed}, {"first-pass yield", FirstPass}}, width - 130, 14)
        << "</svg>";
    return svg.str();
}

} // namespace records
