// A week of a plant's runs for the tests of the summary and the report: five stations, one of
// them with two readers (KS250004 of line-3 wearing out: its read time climbs from 6 ms to past
// the 40 ms limit), one whose records name no reader (line-4), one with a handful of runs
// (line-5), all judged by one plan whose revision changes on the last day. Its limits: a time
// with an upper bound alone (read-time), one with both (answer-time, constant on line-5), one
// with a lower bound alone (card-after) and one measured once (warm-up). The same runs every
// time (a fixed seed), values written as the station writes them (milliseconds to the
// microsecond), so that a test computes what it expects from the records themselves; and the
// capability figures as the summary and the page show them, read back for a test to compare.
#pragma once

#include "records/RunId.h"
#include "records/RunRecord.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace testing_support {

struct FakedReader {
    const char* station;
    const char* serial; // "": the records name none
    int runs;
};

inline const std::vector<FakedReader>& FakedWeekReaders() {
    static const std::vector<FakedReader> readers = {
        {"line-1", "KS250001", 145}, {"line-2", "KS250002", 145}, {"line-3", "KS250003", 72},
        {"line-3", "KS250004", 72},  {"line-4", "", 144},         {"line-5", "KS250006", 12},
    };
    return readers;
}

// The first run's start: Monday 2026-12-07 06:00 UTC.
constexpr uint64_t FakedWeekStartMs = 1796623200000;

inline records::Measurement FakedMeasurement(const char* name, const char* step, double value,
                                             std::optional<double> low,
                                             std::optional<double> high) {
    records::Measurement m;
    m.name = name;
    m.step = step;
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value < 0.001 ? 0.001 : value);
    m.value = text;
    m.unit = "ms";
    m.low = low;
    m.high = high;
    const double v = std::stod(m.value);
    m.pass = (!low || v >= *low) && (!high || v <= *high);
    return m;
}

// The week's runs, in the order they ran.
inline std::vector<records::RunRecord> FakedWeek() {
    std::mt19937 random(11);
    std::vector<records::RunRecord> runs;
    int card = 0;
    for (const FakedReader& reader : FakedWeekReaders())
        for (int i = 0; i < reader.runs; ++i) {
            const int day = i * 7 / reader.runs;
            const int inDay = i - (day * reader.runs + 6) / 7;
            const uint64_t ms = FakedWeekStartMs + static_cast<uint64_t>(day) * 86400000u +
                                static_cast<uint64_t>(inDay) * 180000u +
                                static_cast<uint64_t>(&reader - &FakedWeekReaders()[0]) * 7000u;
            records::RunRecord r;
            r.runId = records::NewRunId(ms);
            r.station = reader.station;
            r.readerSerial = reader.serial;
            r.start = records::IsoUtc(ms);
            r.end = records::IsoUtc(ms + 120);
            r.cardId = "E0040150" + std::to_string(20000000 + ++card);
            r.plan = {"Card check", day == 6 ? "8" : "7", std::string(64, 'a')};
            const std::string serial = reader.serial;
            std::normal_distribution<double> readTime(serial == "KS250004"
                                                          ? 6.0 + 36.0 * i / (reader.runs - 1)
                                                      : serial.empty() ? 3.0
                                                                       : 2.0,
                                                      serial == "KS250004" ? 1.5 : 0.25);
            std::normal_distribution<double> answer(4.0, 0.5), cardAfter(3.0, 0.6);
            const bool constant = std::string(reader.station) == "line-5";
            r.measurements = {
                FakedMeasurement("answer-time", "link", constant ? 5.0 : answer(random), 1.0, 9.0),
                FakedMeasurement("read-time", "read", readTime(random), std::nullopt, 40.0),
                FakedMeasurement("card-after", "read", cardAfter(random), 0.5, std::nullopt),
            };
            if (constant && i == 0)
                r.measurements.push_back(FakedMeasurement("warm-up", "read", 1.5, 0.2, 5.0));
            bool pass = true;
            for (const records::Measurement& m : r.measurements)
                pass = pass && m.pass;
            r.steps.resize(2);
            r.steps[0].step = "link";
            r.steps[0].elapsedUs = 3000;
            r.steps[1].step = "read";
            r.steps[1].elapsedUs = 9000;
            r.outcome = pass ? records::Outcome::Ok : records::Outcome::OutOfLimits;
            r.steps[1].outcome = r.outcome;
            r.exitStatus = r.steps[1].exitStatus = records::ExitStatusOf(r.outcome);
            runs.push_back(r);
        }
    std::stable_sort(runs.begin(), runs.end(),
                     [](const auto& a, const auto& b) { return a.start < b.start; });
    return runs;
}

// A limit's figures over the runs `kept` keeps, by the textbook: the mean, then the sample's
// standard deviation about it (n - 1), then the distance of the mean to each bound in three
// standard deviations, the nearer one standing.
struct ExpectedFigure {
    long n = 0;
    double mean = 0, sd = 0;
    std::optional<double> index, cp; // none below two values or without a spread
};
inline ExpectedFigure ExpectedOf(const std::vector<records::RunRecord>& runs,
                                 const std::string& limit,
                                 const std::function<bool(const records::RunRecord&)>& kept) {
    std::vector<double> values;
    std::optional<double> low, high;
    for (const records::RunRecord& r : runs)
        for (const records::Measurement& m : r.measurements)
            if (m.name == limit && kept(r)) {
                values.push_back(std::stod(m.value));
                low = m.low;
                high = m.high;
            }
    ExpectedFigure e;
    e.n = static_cast<long>(values.size());
    for (const double v : values)
        e.mean += v / static_cast<double>(values.size());
    double squares = 0;
    for (const double v : values)
        squares += (v - e.mean) * (v - e.mean);
    if (values.size() < 2 || squares == 0) return e;
    e.sd = std::sqrt(squares / static_cast<double>(values.size() - 1));
    const double upper = high ? (*high - e.mean) / (3 * e.sd) : INFINITY,
                 lower = low ? (e.mean - *low) / (3 * e.sd) : INFINITY;
    e.index = std::min(upper, lower);
    if (low && high) e.cp = (*high - *low) / (6 * e.sd);
    return e;
}

// A row of a limit's capability as the summary or the page shows it.
struct ShownFigure {
    long n = -1;
    std::string index;  // "Cpk", "Cpu", "Cpl", as the row names it
    std::string figure; // the number, or why there is none
    std::string line;   // the whole line or row, for a failure's message
};
// Keyed "limit|part|name": part "all", "station" or "reader"; name "all runs" for all.
using ShownFigures = std::map<std::string, ShownFigure>;

// The summary's capability lines: "capability of NAME (BOUNDS): FIGURE (n N), mean ...", then
// "  by station:" and "  by reader:" each with "    NAME: FIGURE (n N), ...". FIGURE is
// "Cpk 1.21, Cp 1.40", "Cpu 0.85, upper limit alone", or "Cpk: too few values".
inline ShownFigures SummaryFigures(const std::string& summary) {
    ShownFigures shown;
    std::istringstream lines(summary);
    std::string limit, part;
    const auto figure = [](const std::string& text, ShownFigure& f) {
        f.line = text;
        const size_t n = text.find(" (n ");
        if (n == std::string::npos) return;
        f.n = std::stol(text.substr(n + 4));
        const std::string head = text.substr(0, n);
        const size_t cut = head.find_first_of(" :");
        f.index = head.substr(0, cut);
        f.figure = head.substr(cut + (head[cut] == ':' ? 2 : 1));
        f.figure = f.figure.substr(0, f.figure.find(','));
    };
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("capability of ", 0) == 0) {
            const size_t open = line.find(" (");
            limit = line.substr(14, open - 14);
            figure(line.substr(line.find("): ") + 3), shown[limit + "|all|all runs"]);
            part.clear();
        } else if (!limit.empty() && (line == "  by station:" || line == "  by reader:")) {
            part = line.substr(5, line.size() - 6);
        } else if (!limit.empty() && !part.empty() && line.rfind("    ", 0) == 0) {
            const size_t colon = line.find(": ");
            figure(line.substr(colon + 2),
                   shown[limit + "|" + part + "|" + line.substr(4, colon - 4)]);
        } else {
            limit.clear();
        }
    }
    return shown;
}

// The page's capability rows: each limit's heading (<h3>NAME</h3>), then its table's rows,
// <tr class="capability-row" data-part=".." data-name=".." data-n="..">, the index cell
// <td class="index" data-value="1.21"> (no data-value: why there is none, as its text).
inline ShownFigures PageFigures(const std::string& page) {
    ShownFigures shown;
    const auto attribute = [](const std::string& text, size_t from, const std::string& name) {
        const size_t at = text.find(name + "=\"", from);
        if (at == std::string::npos) return std::string();
        const size_t start = at + name.size() + 2;
        return text.substr(start, text.find('"', start) - start);
    };
    for (size_t table = page.find("<table class=\"capability\""); table != std::string::npos;
         table = page.find("<table class=\"capability\"", table + 1)) {
        const size_t heading = page.rfind("<h3>", table);
        const std::string limit =
            page.substr(heading + 4, page.find("</h3>", heading) - heading - 4);
        const std::string index = attribute(page, table, "data-index");
        const size_t end = page.find("</table>", table);
        for (size_t row = page.find("<tr class=\"capability-row\"", table); row < end;
             row = page.find("<tr class=\"capability-row\"", row + 1)) {
            ShownFigure& f = shown[limit + "|" + attribute(page, row, "data-part") + "|" +
                                   attribute(page, row, "data-name")];
            f.line = page.substr(row, page.find("</tr>", row) - row);
            f.n = std::stol(attribute(page, row, "data-n"));
            f.index = index;
            const size_t cell = f.line.find("<td class=\"index\"");
            f.figure = attribute(f.line, cell, "data-value");
            if (f.figure.empty()) {
                const size_t text = f.line.find('>', cell) + 1;
                f.figure = f.line.substr(text, f.line.find("</td>", text) - text);
            }
        }
    }
    return shown;
}

} // namespace testing_support
