// The axes of the report's charts: a scale that ends on a round value, cut into steps of 1, 2
// or 5 times a power of ten, its ticks with their values (and unit) along the axis, and a
// period's label on a time axis that a reader takes in at a glance.
#pragma once

#include <cstddef>
#include <string>

namespace records {

// An axis from `from` to `to` in steps of `step` (each a whole number of steps).
struct Scale {
    double from = 0, to = 1, step = 1;
    double Span() const { return to - from; }
    // How many steps it has (at most 100).
    int Ticks() const;
    // Which of `bins` equal bins over the scale a value falls in, one outside it in the
    // nearest.
    size_t Bin(double value, size_t bins) const;
};
// The scale from `low` to `high`, widened to whole steps, in about `parts` steps; from 0 when
// `low` is 0. A span of none is widened to one step.
Scale ScaleOf(double low, double high, int parts = 5);
// A scale of counts (runs) from 0 to at least `most`: whole steps, never a half run.
Scale CountScale(long most, int parts = 5);
// A tick's value as its label shows it: as many decimals as the step has ("0.5", "20").
std::string TickText(double value, const Scale& scale);

// The ticks of a vertical axis at `x`: a short line out of it and each value with `suffix`
// ("", " %"), from `base` (the scale's start) up to `base - height` (its end); on the left of
// the axis, or on the right with `right`.
std::string VerticalTicks(const Scale& scale, int x, int base, int height,
                          const std::string& suffix, bool right = false);
// The ticks of a horizontal axis at `y`: from `x` (the scale's start) over `width`.
std::string HorizontalTicks(const Scale& scale, int x, int y, int width, const std::string& suffix);
// One tick under a horizontal axis at `y`, at `x`, with its label (escaped here) centred below
// it.
std::string TickAt(int x, int y, const std::string& label);

// A period's label on a time axis: a day with its weekday ("Mon 12-07") or an hour ("09:00");
// `length` is 10 for days, 13 for hours. A period too short for its length (a start written by
// hand) shows as it is.
std::string PeriodLabel(const std::string& period, size_t length);

} // namespace records
