/*
 * Chooses round scales for chart axes and draws their ticks as SVG text. ScaleOf and CountScale
 * make a Scale; the tick functions walk its steps, place each value in proportion to the span and
 * label it through TickText. PeriodLabel serves time axes, where the labels are days or hours
 * instead of numbers.
 */
#include "ChartAxes.h"

#include "HtmlReport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace records {
namespace {

// `span` must be above 0 for the logarithm. A span of 38 in 5 parts gives 7.6 a part, which rounds
// up to a step of 10; 100 in 5 gives exactly 20, kept at 20 by the slack.
double RoundStep(double span, int parts) {
    const double rough = span / std::max(1, parts);
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    // A hair of slack, so that a span of exactly 5 steps is cut in 5, not in 2.5.
    const double times = rough / power * 0.999;
    return power * (times <= 1 ? 1 : times <= 2 ? 2 : times <= 5 ? 5 : 10);
}

// The day of the week of a civil date, 0 for Sunday (Howard Hinnant's days from civil).
int Weekday(int y, unsigned m, unsigned d) {
    // Years are counted from March, so a leap day falls at the end of its year and shifts no later
    // month.
    y -= m <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const long days = static_cast<long>(era) * 146097 + static_cast<long>(doe) - 719468;
    // The remainder lies between -6 and 6, so adding 11 keeps the sum positive for days before
    // 1970 as well; day 0 gives 11 % 7 = 4.
    return static_cast<int>((days % 7 + 11) % 7); // 1970-01-01 was a Thursday
}

} // namespace

Scale ScaleOf(double low, double high, int parts) {
    // Values a double barely holds (1e308 apart) are brought within reach of a span.
    low = std::clamp(low, -1e300, 1e300);
    high = std::clamp(high, -1e300, 1e300);
    // Equal or reversed ends get a span of their own: 50 to 50 becomes 50 to 55, and 0 to 0
    // becomes 0 to 1.
    if (!(high > low)) high = low + (low == 0 ? 1 : std::fabs(low) * 0.1);
    Scale s;
    s.step = RoundStep(high - low, parts);
    // The 1e-9 absorbs division error, so an end already on a step gains no extra one. Values from
    // 3 to 41 with a step of 10 give a scale from 0 to 50.
    s.from = std::floor(low / s.step + 1e-9) * s.step;
    s.to = std::ceil(high / s.step - 1e-9) * s.step;
    if (!(s.to > s.from)) s.to = s.from + s.step;
    // A span finer than a double tells apart at its values has no round steps to show.
    if (!(s.step > 0) || !std::isfinite(s.from) || !std::isfinite(s.to) || !(s.to > s.from))
        return Scale{};
    return s;
}

int Scale::Ticks() const {
    const double count = std::round(Span() / step);
    // A count out of range or not a number becomes 0, which leaves the drawing loops a single tick
    // at `from`.
    return count >= 0 && count <= 100 ? static_cast<int>(count) : 0;
}

size_t Scale::Bin(double value, size_t bins) const {
    // `bins` must be at least 1. On a scale from 0 to 50 with 10 bins, 12 gives 2.4 and falls in
    // bin 2, while 50 itself gives 10 and is put in the last bin, 9. The negated test also sends a
    // value that is not a number to bin 0, before the cast.
    const double at = (value - from) / Span() * static_cast<double>(bins);
    if (!(at >= 0)) return 0;
    return at >= static_cast<double>(bins) ? bins - 1 : static_cast<size_t>(at);
}

Scale CountScale(long most, int parts) {
    Scale s = ScaleOf(0, static_cast<double>(std::max(1L, most)), parts);
    // At most 2 runs in 5 parts would give steps of 0.5; the step becomes 1, and the end is made
    // whole to match.
    if (s.step < 1) {
        s.step = 1;
        s.to = std::ceil(s.to);
    }
    return s;
}

std::string TickText(double value, const Scale& scale) {
    // A step of 0.5 has a negated logarithm of about 0.3, hence one decimal; the 1e-9 keeps
    // rounding error from adding a decimal to a step such as 0.01.
    const int decimals =
        scale.step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(scale.step) - 1e-9));
    char text[32];
    // No "-0" for a tick at zero.
    std::snprintf(text, sizeof text, "%.*f", decimals,
                  std::fabs(value) < scale.step * 1e-6 ? 0.0 : value);
    return text;
}

std::string VerticalTicks(const Scale& scale, int x, int base, int height,
                          const std::string& suffix, bool right) {
    std::ostringstream svg;
    const int out = right ? 4 : -4;
    for (int tick = 0; tick <= scale.Ticks(); ++tick) {
        const double v = scale.from + tick * scale.step;
        // SVG's y grows downwards, so height is subtracted: on a scale from 0 to 50 with base 200
        // and height 150, the value 20 lands at 140.
        const int y =
            base - static_cast<int>(std::lround((v - scale.from) / scale.Span() * height));
        svg << "<line class=\"tick\" x1=\"" << x << "\" y1=\"" << y << "\" x2=\"" << x + out
            << "\" y2=\"" << y << "\" stroke=\"#555\"/><text class=\"y-tick\" x=\"" << x + 2 * out
            << "\" y=\"" << y + 3 << "\" font-size=\"10\" text-anchor=\""
            << (right ? "start" : "end") << "\">" << TickText(v, scale) << suffix << "</text>";
    }
    return svg.str();
}

std::string HorizontalTicks(const Scale& scale, int x, int y, int width,
                            const std::string& suffix) {
    std::string svg;
    for (int tick = 0; tick <= scale.Ticks(); ++tick) {
        const double v = scale.from + tick * scale.step;
        // TickAt escapes the joined label, so the suffix is passed as plain text; VerticalTicks
        // writes its own suffix unescaped.
        svg += TickAt(x + static_cast<int>(std::lround((v - scale.from) / scale.Span() * width)), y,
                      TickText(v, scale) + suffix);
    }
    return svg;
}

std::string TickAt(int x, int y, const std::string& label) {
    std::ostringstream svg;
    svg << "<line class=\"tick\" x1=\"" << x << "\" y1=\"" << y << "\" x2=\"" << x << "\" y2=\""
        << y + 4 << "\" stroke=\"#555\"/><text class=\"x-tick\" x=\"" << x << "\" y=\"" << y + 15
        << "\" font-size=\"10\" text-anchor=\"middle\">" << HtmlEscaped(label) << "</text>";
    return svg.str();
}

std::string PeriodLabel(const std::string& period, size_t length) {
    // This check also guarantees the characters that the fixed positions below cut out.
    if (period.size() < length) return period;
    if (length == 13) return period.substr(11, 2) + ":00";
    static const char* const Days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    const int y = std::atoi(period.substr(0, 4).c_str());
    const int m = std::atoi(period.substr(5, 2).c_str()),
              d = std::atoi(period.substr(8, 2).c_str());
    // atoi gives 0 for text that is no number, so a malformed month or day ends here and is shown
    // without a weekday.
    if (m < 1 || m > 12 || d < 1 || d > 31) return period.substr(5);
    return std::string(Days[Weekday(y, static_cast<unsigned>(m), static_cast<unsigned>(d))]) + " " +
           period.substr(5);
}

} // namespace records
