// The station report: one self-contained HTML page (no script, font or picture from
// elsewhere), its charts drawn as inline SVG: the yield by station, reader, operator and day;
// passes and failures over time and the failure rate of each station; a Pareto of the reasons;
// each step's time without the waits for a card or a device; each limit of a plan (a histogram
// and the capability of a measured time, the values that failed a text); and the failed runs by
// reason, each run folded with its steps and lines. Every text from a record is escaped: a
// station named "<b>" shows as typed. A page is written through the tool's one escape as well
// (cli), which shows the control characters a record may hold by their code. Memory is
// bounded: counts, and the last 100 failed runs of each reason.
#pragma once

#include "RecordQuery.h"
#include "ReportCharts.h"
#include "RunRecord.h"

#include <deque>
#include <map>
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
    // The page, headed by `title`.
    std::string Html(const std::string& title) const;
    long Runs() const { return runs_; }

    // A failure reason's runs kept on the page: the newest, with the count of the rest.
    static constexpr size_t FailedRunsShown = 100;

private:
    struct FailureGroup {
        long count = 0;
        std::deque<RunRecord> runs; // the last FailedRunsShown, oldest first
    };
    struct NumericLimit {
        long count = 0, failed = 0;
        double mean = 0, m2 = 0; // Welford's running mean and sum of squared deviations
        std::optional<long long> low, high;
        std::string unit;
        std::map<long long, long> values;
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
    std::map<std::string, TextLimit> textLimits_;
};

// One run as a page of its own, for the customer's file: where and by whom it ran, the reader,
// the card and the plan, each step with its time, what it learnt and its lines, each
// measurement with its limit, what the card holds, and the frames the run log kept of it.
std::string RunPageHtml(const RunRecord& record, const std::string& title,
                        const std::vector<std::string>& frames = {});

// Text as HTML shows it: & < > " ' escaped.
std::string HtmlEscaped(const std::string& text);

} // namespace records
