// The station report: one self-contained HTML page (no script, font or picture from
// elsewhere), its charts drawn as inline SVG: passes and failures over time, failures by
// reason, each step's time as a distribution, and the table of the failed runs with their
// reasons. Every text from a record is escaped: a station named "<b>" shows as typed.
#pragma once

#include "RunRecord.h"

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace records {

// The page's figures, gathered one record at a time (newest first, as the records command
// lists them): what it holds is counts and the failed runs' rows, never the records.
class ReportTally {
public:
    void Add(const RunRecord& record);
    // The page, headed by `title`.
    std::string Html(const std::string& title) const;
    long Runs() const { return runs_; }

private:
    long runs_ = 0, passed_ = 0, interrupted_ = 0;
    std::string first_, last_;
    std::set<std::string> days_;
    std::map<std::string, std::pair<long, long>> byHour_, byDay_; // passed, failed
    std::map<std::string, long> byReason_;
    std::map<std::string, std::vector<long>> stepTimes_; // a count a time bucket
    std::string failedRows_;
};

// Text as HTML shows it: & < > " ' escaped.
std::string HtmlEscaped(const std::string& text);

} // namespace records
