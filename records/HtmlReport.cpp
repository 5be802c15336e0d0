#include "HtmlReport.h"

#include "RecordQuery.h"

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

namespace records {
namespace {

// Upper bounds of the step-time buckets, in microseconds; the last bucket has none.
const long long Buckets[] = {500, 1000, 2000, 5000, 10000, 20000, 50000, 100000, 200000, 500000};
const char* const BucketNames[] = {"<0.5 ms", "<1 ms",   "<2 ms",   "<5 ms",   "<10 ms", "<20 ms",
                                   "<50 ms",  "<100 ms", "<200 ms", "<500 ms", "≥500 ms"};
constexpr size_t BucketCount = sizeof BucketNames / sizeof BucketNames[0];

using Counts = std::map<std::string, std::pair<long, long>>; // period -> passed, failed

// Passes (green) and failures (red) per period, oldest on the left; `length` says the period
// (13: an hour, 10: a day).
std::string OverTimeChart(const Counts& byPeriod, size_t length) {
    long most = 1;
    for (const auto& [period, counts] : byPeriod)
        most = std::max(most, counts.first + counts.second);
    const int width = 720, height = 220, left = 40, bottom = 40;
    const int bars = static_cast<int>(std::max<size_t>(1, byPeriod.size()));
    const int slot = std::min(60, (width - left) / bars);
    std::ostringstream svg;
    svg << "<svg id=\"pass-fail-over-time\" width=\"" << width << "\" height=\"" << height
        << "\" role=\"img\" aria-label=\"Passed and failed runs over time\">";
    svg << "<line x1=\"" << left << "\" y1=\"" << height - bottom << "\" x2=\"" << width
        << "\" y2=\"" << height - bottom << "\" stroke=\"#555\"/>";
    svg << "<text x=\"2\" y=\"14\" font-size=\"11\">" << most << "</text>";
    int i = 0;
    for (const auto& [period, counts] : byPeriod) {
        const int x = left + i * slot + 2, w = std::max(2, slot - 4);
        const int plot = height - bottom - 20;
        const int passH = static_cast<int>(plot * counts.first / most);
        const int failH = static_cast<int>(plot * counts.second / most);
        const int base = height - bottom;
        svg << "<rect class=\"passed\" x=\"" << x << "\" y=\"" << base - passH << "\" width=\"" << w
            << "\" height=\"" << passH << "\" fill=\"#2e7d32\"><title>" << HtmlEscaped(period)
            << ": " << counts.first << " passed</title></rect>";
        svg << "<rect class=\"failed\" x=\"" << x << "\" y=\"" << base - passH - failH
            << "\" width=\"" << w << "\" height=\"" << failH << "\" fill=\"#c62828\"><title>"
            << HtmlEscaped(period) << ": " << counts.second << " failed</title></rect>";
        svg << "<text x=\"" << x << "\" y=\"" << base + 14
            << "\" font-size=\"10\">"
            // A start too short for its period (written by hand) shows as it is.
            << HtmlEscaped(period.size() < length ? period
                           : length == 13         ? period.substr(11) + ":00"
                                                  : period.substr(5))
            << "</text>";
        ++i;
    }
    svg << "</svg>";
    return svg.str();
}

std::string ReasonsChart(const std::map<std::string, long>& byReason) {
    std::vector<std::pair<std::string, long>> reasons(byReason.begin(), byReason.end());
    std::sort(reasons.begin(), reasons.end(),
              [](const auto& a, const auto& b) { return a.second > b.second; });
    long most = 1;
    for (const auto& [reason, count] : reasons)
        most = std::max(most, count);
    const int width = 720, row = 22, labels = 220;
    const int height = std::max<int>(row, static_cast<int>(reasons.size()) * row) + 10;
    std::ostringstream svg;
    svg << "<svg id=\"failures-by-reason\" width=\"" << width << "\" height=\"" << height
        << "\" role=\"img\" aria-label=\"Failures by reason\">";
    if (reasons.empty()) svg << "<text x=\"0\" y=\"16\" font-size=\"12\">No failures.</text>";
    int y = 4;
    for (const auto& [reason, count] : reasons) {
        const int w = static_cast<int>((width - labels - 60) * count / most);
        svg << "<text x=\"0\" y=\"" << y + 14 << "\" font-size=\"12\">" << HtmlEscaped(reason)
            << "</text><rect class=\"reason\" x=\"" << labels << "\" y=\"" << y << "\" width=\""
            << std::max(1, w) << "\" height=\"" << row - 6 << "\" fill=\"#c62828\"/><text x=\""
            << labels + w + 6 << "\" y=\"" << y + 14 << "\" font-size=\"12\">" << count
            << "</text>";
        y += row;
    }
    svg << "</svg>";
    return svg.str();
}

std::string StepTimesChart(const std::map<std::string, std::vector<long>>& histogram) {
    const int cell = 56, rowHeight = 70, labels = 60;
    const int width = labels + cell * static_cast<int>(BucketCount);
    const int height = 24 + rowHeight * static_cast<int>(std::max<size_t>(1, histogram.size()));
    std::ostringstream svg;
    svg << "<svg id=\"step-times\" width=\"" << width << "\" height=\"" << height
        << "\" role=\"img\" aria-label=\"Time of each step\">";
    for (size_t b = 0; b < BucketCount; ++b)
        svg << "<text x=\"" << labels + static_cast<int>(b) * cell
            << "\" y=\"12\" font-size=\"10\">" << BucketNames[b] << "</text>";
    int y = 24;
    for (const auto& [step, counts] : histogram) {
        const long most = std::max(1L, *std::max_element(counts.begin(), counts.end()));
        svg << "<text x=\"0\" y=\"" << y + rowHeight / 2 << "\" font-size=\"12\">"
            << HtmlEscaped(step) << "</text>";
        for (size_t b = 0; b < BucketCount; ++b) {
            const int h = static_cast<int>((rowHeight - 16) * counts[b] / most);
            svg << "<rect class=\"bucket\" x=\"" << labels + static_cast<int>(b) * cell + 4
                << "\" y=\"" << y + rowHeight - 10 - h << "\" width=\"" << cell - 8
                << "\" height=\"" << h << "\" fill=\"#1565c0\"><title>" << HtmlEscaped(step) << " "
                << BucketNames[b] << ": " << counts[b] << "</title></rect>";
        }
        y += rowHeight;
    }
    svg << "</svg>";
    return svg.str();
}

// A failed run's row of the failed-runs table.
std::string FailedRunRow(const RunRecord& r) {
    return "<tr class=\"failed-run\"><td>" + HtmlEscaped(r.start) + "</td><td>" +
           HtmlEscaped(r.station) + "</td><td>" + HtmlEscaped(r.cardId) + "</td><td>" +
           HtmlEscaped(r.readerSerial) + "</td><td>" + HtmlEscaped(r.Reason()) + "</td><td>" +
           HtmlEscaped(r.restore) + "</td><td><code>" + HtmlEscaped(r.runId) + "</code></td></tr>";
}

} // namespace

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

void ReportTally::Add(const RunRecord& r) {
    ++runs_;
    // Newest first: the first run added is the last, each after it the earliest so far.
    if (last_.empty()) last_ = r.start;
    first_ = r.start;
    const bool passed = r.outcome == Outcome::Ok, interrupted = r.outcome == Outcome::Interrupted;
    if (passed) ++passed_;
    if (interrupted) ++interrupted_;
    days_.insert(r.start.substr(0, 10));
    if (!interrupted)
        for (auto [counts, length] : {std::pair{&byHour_, 13}, std::pair{&byDay_, 10}}) {
            auto& c = (*counts)[r.start.substr(0, static_cast<size_t>(length))];
            ++(passed ? c.first : c.second);
        }
    if (IsFailure(r.outcome)) {
        ++byReason_[r.Reason()];
        failedRows_ += FailedRunRow(r);
    }
    for (const StepRecord& step : r.steps) {
        auto& counts = stepTimes_[step.step];
        counts.resize(BucketCount);
        size_t b = 0;
        while (b + 1 < BucketCount && step.elapsedUs >= Buckets[b])
            ++b;
        ++counts[b];
    }
}

std::string ReportTally::Html(const std::string& title) const {
    const long failed = runs_ - passed_ - interrupted_;
    // One day: by hour; more: by day.
    const bool oneDay = days_.size() <= 1;
    std::ostringstream html;
    html << "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
            // Nothing from elsewhere, and nothing that runs: the page stands alone.
            "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
            "style-src 'unsafe-inline'; img-src data:\">"
         << "<title>" << HtmlEscaped(title)
         << "</title><style>"
            "body{font-family:sans-serif;margin:24px;color:#222}"
            "h1{font-size:20px}h2{font-size:16px;margin-top:28px}"
            "table{border-collapse:collapse;font-size:12px}"
            "td,th{border:1px solid #bbb;padding:3px 6px;text-align:left}"
            "th{background:#eee}.totals span{margin-right:18px}"
            "</style></head><body>"
         << "<h1>" << HtmlEscaped(title) << "</h1>"
         << "<p class=\"totals\"><span id=\"runs\">" << runs_ << " runs</span>"
         << "<span id=\"passed\">" << passed_ << " passed</span>"
         << "<span id=\"failed\">" << failed << " failed</span>"
         << "<span>" << interrupted_ << " interrupted</span>"
         << "<span>" << HtmlEscaped(first_) << " to " << HtmlEscaped(last_) << "</span></p>"
         << "<h2>Passed and failed over time</h2>"
         << OverTimeChart(oneDay ? byHour_ : byDay_, oneDay ? 13 : 10)
         << "<h2>Failures by reason</h2>" << ReasonsChart(byReason_) << "<h2>Time of each step</h2>"
         << StepTimesChart(stepTimes_) << "<h2>Failed runs</h2>"
         << "<table id=\"failed-runs\"><thead><tr><th>Start (UTC)</th><th>Station</th>"
            "<th>Card</th><th>Reader</th><th>Failed at</th><th>What the card holds</th>"
            "<th>Run ID</th></tr></thead><tbody>"
         << failedRows_ << "</tbody></table></body></html>\n";
    return html.str();
}

} // namespace records
