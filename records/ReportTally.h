// The station report's figures, gathered one run at a time: the yield by station, reader,
// operator, hour and day, the reasons of the failures, each step's time in buckets, each limit's
// values (their spread by station and by reader besides), what the runs were of (stations,
// days, plans), and the last failed runs of each reason. Its page is HtmlReport's to draw.
#pragma once

#include "Capability.h"
#include "RecordQuery.h"
#include "ReportCharts.h"
#include "RunRecord.h"

#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace records {

// The page's figures, gathered one run at a time in the order they ran: what it holds is counts
// and the last failed runs of each reason, never all the records.
class ReportTally {
public:
    // A run's figures.
    void Add(const RecordDigest& digest, const RunFigures& figures);
    // A failed run for the page's folded runs, after its figures: the last FailedRunsShown of
    // each reason are kept.
    void AddFailedRun(const RunRecord& record);
    // Both, for a record read whole.
    void Add(const RunRecord& record);
    // The page, headed by `title` (drawn in HtmlReport.cpp).
    std::string Html(const std::string& title) const;
    // What the page is of: "KAMPLO-IC Test station report: line-1, line-2, 2026-12-07 to
    // 2026-12-13 (UTC), plan Card check revision 7", the stations, the local days of the first
    // and the last run, and the plans with their revisions.
    std::string Title() const;
    long Runs() const { return runs_; }

    // A failure reason's runs kept on the page: the newest, with the count of the rest.
    static constexpr size_t FailedRunsShown = 100;

private:
    struct FailureGroup {
        long count = 0;
        std::deque<RunRecord> runs; // the last FailedRunsShown, oldest first
    };
    struct NumericLimit {
        long failed = 0;
        std::map<double, long> values; // a count a value measured
    };
    struct TextLimit {
        long count = 0, failed = 0;
        std::string expected;
        std::map<std::string, long> failedValues; // the first 20 values that failed
    };

    FirstTests firstTests_;
    long cards_ = 0, firstPassed_ = 0;
    long runs_ = 0, passed_ = 0, interrupted_ = 0;
    std::string first_, last_;
    std::set<std::string> days_;
    PeriodVerdicts byHour_, byDay_;
    std::map<std::string, PeriodVerdicts> stationByHour_, stationByDay_;
    std::map<std::string, Verdicts> byStation_, byReader_, byOperator_;
    std::map<std::string, long> byReason_;
    std::map<std::string, std::vector<long>> stepTimes_; // a count a time bucket
    std::map<std::string, FailureGroup> failures_;
    std::map<std::string, NumericLimit> numericLimits_;
    std::map<std::string, LimitSpreads> spreads_; // the numeric limits' values, by name
    std::set<std::string> stations_;
    std::set<std::pair<std::string, std::string>> plans_; // name and revision; "": none
    std::map<std::string, TextLimit> textLimits_;
};

} // namespace records
