// The figures a quality engineer judges a process by, as the summary and the report give them:
// a limit's values and their spread, kept apart by station and by reader (lines that read in
// 0.8 ms and one that reads in 6 to 42 ms pooled make one figure that fits none of them), the
// capability each has against the limit's bounds, and a yield that says when its runs are too
// few to judge by. Every figure comes with the count it was made of.
#pragma once

#include "RunRecord.h"

#include <map>
#include <optional>
#include <string>

namespace records {

// The count, mean and spread of values added one at a time (Welford's running sums): a
// million runs take three numbers.
struct Spread {
    long n = 0;
    double mean = 0, m2 = 0; // m2: the sum of the squared deviations from the mean
    void Add(double value);
    // The sample's standard deviation (n - 1); 0 below two values.
    double Deviation() const;
};

// How a limit's values sit within its bounds: for two bounds Cpk (with Cp), for an upper bound
// alone Cpu, for a lower one alone Cpl; none, and why, for a spread that gives no such figure.
struct Capability {
    enum class Index { None, Cpk, Cpu, Cpl };
    enum class Missing { No, TooFew, NoSpread, NoBound };
    Index index = Index::None;
    Missing missing = Missing::NoBound;
    long n = 0;
    double value = 0; // the index, when nothing is missing
    double cp = 0;    // the potential (spread alone), for Cpk
};
Capability CapabilityOf(const Spread& spread, const std::optional<double>& low,
                        const std::optional<double>& high);
// "Cpk", "Cpu", "Cpl"; empty for none.
const char* IndexName(Capability::Index index);
// Which bound a one-sided index measures against: "upper limit alone", "lower limit alone";
// empty for Cpk.
const char* IndexSide(Capability::Index index);
// The figure without its count: "1.33", or why there is none: "too few values",
// "no spread: every value 3 ms", "no bound".
std::string CapabilityFigure(const Capability& capability, const Spread& spread,
                             const std::string& unit);
// The figure with its name, its count beside it, and for a one-sided index the side it
// measures: "Cpk 1.21, Cp 1.40 (n 118)", "Cpu 0.85, upper limit alone (n 40)",
// "Cpk: too few values (n 1)".
std::string CapabilityText(const Capability& capability, const Spread& spread,
                           const std::string& unit);
// A number as the figures show it: two decimals ("1.33"), fewer where it is large.
std::string FigureText(double value);

// One numeric limit's values: all of them, by station and by reader (a record without a
// reader's serial under ""), with the bounds and unit of the last run that measured them.
struct LimitSpreads {
    Spread all;
    std::map<std::string, Spread> byStation, byReader;
    std::optional<double> low, high;
    std::string unit;
};
// A measurement whose value is a number (one with a unit or a bound), into `value`: a block's
// data and a text have none.
bool NumericValue(const Measurement& measurement, double& value);
// Each numeric measurement of a run, by its limit's name.
void AddMeasured(std::map<std::string, LimitSpreads>& limits, const std::string& station,
                 const std::string& reader, const Measurement& measurement);
// A limit's bounds in words: "at least 2 ms, at most 40 ms".
std::string BoundsText(const LimitSpreads& limit);

// Below this many runs a yield is shown with the count and the words that it is too few to
// judge by: 12 runs that all passed say little of the next 1000.
constexpr long RunsToJudgeAYield = 30;
// "92.9 %", or "100.0 % (12 runs: too few to judge)": `part` of `whole`, and `counted` the
// whole in words ("12 runs", "5 runs with a verdict"); empty for a whole of none.
std::string YieldText(long part, long whole, const std::string& counted);
// "1 run", "12 runs".
std::string Counted(long count, const char* one, const char* many);
// The runs a yield is of, in words: "12 runs", or where the operator stopped some (which have
// no verdict), "11 runs with a verdict".
std::string JudgedRuns(long judged, bool someStopped);
// Whether a yield of `whole` is too few to judge by.
inline bool TooFewToJudge(long whole) {
    return whole < RunsToJudgeAYield;
}

} // namespace records
