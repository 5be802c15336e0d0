/*
 * Gathers measured values into running sums and turns them into the texts a process is judged by.
 * AddMeasured puts each numeric value into its limit's sums: pooled, by station and by reader.
 * CapabilityOf sets one such sum against the bounds, and CapabilityFigure and CapabilityText put
 * the result, or the reason there is none, into words. A Capability holds no mean, so those two
 * need the same Spread it was made from. The yield functions work on plain run counts instead.
 */
#include "Capability.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace records {

// The order matters: n is raised before it divides, and m2 multiplies the distance from the old
// mean by the distance from the new one. Adding 2 and then 4 gives means 2 and 3, and m2 = 2 * (4
// - 3) = 2, so Deviation is the square root of 2 / 1, about 1.41.
void Spread::Add(double value) {
    ++n;
    const double delta = value - mean;
    mean += delta / static_cast<double>(n);
    m2 += delta * (value - mean);
}

double Spread::Deviation() const {
    return n > 1 ? std::sqrt(m2 / static_cast<double>(n - 1)) : 0.0;
}

Capability CapabilityOf(const Spread& spread, const std::optional<double>& low,
                        const std::optional<double>& high) {
    Capability c;
    c.n = spread.n;
    // The index follows from the bounds alone and is set even when no figure can be given, so that
    // CapabilityText can still name it.
    c.index = low && high ? Capability::Index::Cpk
              : high      ? Capability::Index::Cpu
              : low       ? Capability::Index::Cpl
                          : Capability::Index::None;
    const double sd = spread.Deviation();
    // A spread too small to tell from the rounding of the mean is none: values all the same.
    const double noise = 1e-9 * std::max(1.0, std::fabs(spread.mean));
    // The first reason that applies wins: a limit without bounds says so however few its values
    // are. `!(sd > noise)` also catches a deviation that is not a number, which `sd <= noise`
    // would let through.
    c.missing = c.index == Capability::Index::None ? Capability::Missing::NoBound
                : spread.n < 2                     ? Capability::Missing::TooFew
                : !(sd > noise)                    ? Capability::Missing::NoSpread
                                                   : Capability::Missing::No;
    if (c.missing != Capability::Missing::No) return c;
    // The 0 for an absent bound is never used, since the switch reads only the sides that exist.
    // With mean 3, deviation 1 and bounds 0 and 9, upper is 2 and lower is 1, so Cpk is 1 while Cp
    // is 9 / 6 = 1.5.
    const double upper = high ? (*high - spread.mean) / (3 * sd) : 0;
    const double lower = low ? (spread.mean - *low) / (3 * sd) : 0;
    switch (c.index) {
    case Capability::Index::Cpk:
        c.value = std::min(upper, lower);
        c.cp = (*high - *low) / (6 * sd);
        break;
    case Capability::Index::Cpu:
        c.value = upper;
        break;
    case Capability::Index::Cpl:
        c.value = lower;
        break;
    case Capability::Index::None:
        break;
    }
    return c;
}

const char* IndexName(Capability::Index index) {
    switch (index) {
    case Capability::Index::Cpk:
        return "Cpk";
    case Capability::Index::Cpu:
        return "Cpu";
    case Capability::Index::Cpl:
        return "Cpl";
    case Capability::Index::None:
        break;
    }
    return "";
}

const char* IndexSide(Capability::Index index) {
    if (index == Capability::Index::Cpu) return "upper limit alone";
    if (index == Capability::Index::Cpl) return "lower limit alone";
    return "";
}

std::string FigureText(double value) {
    char text[32];
    std::snprintf(text, sizeof text, std::fabs(value) < 100 ? "%.2f" : "%.0f", value);
    return text;
}

std::string CapabilityFigure(const Capability& c, const Spread& spread, const std::string& unit) {
    switch (c.missing) {
    case Capability::Missing::No:
        return FigureText(c.value);
    case Capability::Missing::TooFew:
        return "too few values";
    case Capability::Missing::NoSpread:
        return "no spread: every value " + FigureText(spread.mean) + (unit.empty() ? "" : " ") +
               unit;
    case Capability::Missing::NoBound:
        break;
    }
    return "no bound";
}

std::string CapabilityText(const Capability& c, const Spread& spread, const std::string& unit) {
    const std::string name = IndexName(c.index);
    const std::string count = " (n " + std::to_string(c.n) + ")";
    // The name is empty only without bounds, which gives "capability: no bound (n 5)".
    if (c.missing != Capability::Missing::No)
        return (name.empty() ? "capability" : name) + ": " + CapabilityFigure(c, spread, unit) +
               count;
    std::string text = name + " " + FigureText(c.value);
    if (c.index == Capability::Index::Cpk) text += ", Cp " + FigureText(c.cp);
    if (*IndexSide(c.index)) text += std::string(", ") + IndexSide(c.index);
    return text + count;
}

bool NumericValue(const Measurement& m, double& value) {
    // A number has a unit or a bound (a plain number, a block's value, has no unit).
    if (m.unit.empty() && !m.low && !m.high) return false;
    const char* text = m.value.c_str();
    char* end = nullptr;
    // The whole text must be consumed: "3.5" passes, "3.5 ms" and an empty text do not, nor does a
    // number too large for a double. `value` is written even when the answer is false, so callers
    // must test the result first.
    value = std::strtod(text, &end);
    // What the step did not show stands in the value's place, in words: no number.
    return end != text && *end == '\0' && std::isfinite(value);
}

void AddMeasured(std::map<std::string, LimitSpreads>& limits, const std::string& station,
                 const std::string& reader, const Measurement& m) {
    double value = 0;
    if (!NumericValue(m, value)) return;
    // The entry is made only after the numeric test, so a text measurement leaves no empty limit
    // behind. The pointers below stay valid because a map does not move its elements when it
    // grows.
    LimitSpreads& limit = limits[m.name];
    for (Spread* s : {&limit.all, &limit.byStation[station], &limit.byReader[reader]})
        s->Add(value);
    // The latest run's bounds replace the earlier ones, so older values are then judged against
    // them too.
    limit.low = m.low;
    limit.high = m.high;
    limit.unit = m.unit;
}

std::string BoundsText(const LimitSpreads& limit) {
    const std::string unit = limit.unit.empty() ? "" : " " + limit.unit;
    std::string text;
    if (limit.low) text += "at least " + BoundText(*limit.low) + unit;
    if (limit.high)
        text += (text.empty() ? "" : ", ") + ("at most " + BoundText(*limit.high)) + unit;
    return text.empty() ? "no bound" : text;
}

std::string Counted(long count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string JudgedRuns(long judged, bool someStopped) {
    return someStopped ? Counted(judged, "run with a verdict", "runs with a verdict")
                       : Counted(judged, "run", "runs");
}

std::string YieldText(long part, long whole, const std::string& counted) {
    // Guards the division below. 39 of 42 gives "92.9 %" alone; 13 of 14 gives the same figure
    // followed by the words, as 14 is under RunsToJudgeAYield.
    if (whole <= 0) return {};
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %%",
                  100.0 * static_cast<double>(part) / static_cast<double>(whole));
    return TooFewToJudge(whole) ? text + (" (" + counted + ": too few to judge)") : text;
}

} // namespace records
