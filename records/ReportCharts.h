// The report's charts, each an inline SVG with a title, labelled axes with their ticks and values
// (ChartAxes.h), and a legend where it has more than one series, in colours a colour-blind
// reader tells apart (Okabe and Ito's palette: blue for passed, vermillion for failed). Every
// text from a record is escaped.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace records {

struct Verdicts {
    long passed = 0, failed = 0;
    long cards = 0, firstPassed = 0; // cards at their first test, and those that passed
    long Runs() const { return passed + failed; }
};
using PeriodVerdicts = std::map<std::string, Verdicts>; // "2026-12-16" or "2026-12-16T09"

// Passes and failures stacked per period, oldest on the left.
std::string OverTimeChart(const PeriodVerdicts& byPeriod, size_t length);
// Failures by reason, the commonest first, with the cumulative share as a line to 100 %.
std::string ParetoChart(const std::map<std::string, long>& byReason);
// The failure rate per period, a line for each series (station), over the same periods.
std::string TrendChart(const std::map<std::string, PeriodVerdicts>& bySeries, size_t length);
// The yield and the first-pass yield of each name of a part ("station"), as bars to 100 %.
std::string YieldChart(const std::string& id, const std::string& part,
                       const std::map<std::string, Verdicts>& byName);
// How often each value was measured, with the limits as lines.
std::string HistogramChart(const std::string& id, const std::map<double, long>& values,
                           const std::optional<double>& low, const std::optional<double>& high,
                           const std::string& unit);

} // namespace records
