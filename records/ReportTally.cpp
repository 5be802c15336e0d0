/*
 * Counts runs into the totals, maps and samples the report draws from, one run at a time and
 * without going back to earlier ones. A record read whole is split into a digest and its figures,
 * counted, and kept if it failed. The two paths meet in failures_, under the text ReasonWithLimit
 * gives, so a reason's count and its kept runs belong together.
 */
#include "ReportTally.h"
#include "LocalTime.h"

#include "StepTimeBuckets.h"

#include <algorithm>
#include <cstdlib>

namespace records {

void ReportTally::Add(const RunRecord& r) {
    Add(Digest(r), Figures(r));
    if (IsFailure(r.outcome)) AddFailedRun(r);
}

// Leaves the count alone, as the digest's Add raises it: after 130 failures of one reason the
// count is 130 and the runs are the 31st to the 130th.
void ReportTally::AddFailedRun(const RunRecord& r) {
    FailureGroup& group = failures_[r.ReasonWithLimit()];
    group.runs.push_back(r);
    if (group.runs.size() > FailedRunsShown) group.runs.pop_front();
}

void ReportTally::Add(const RecordDigest& r, const RunFigures& figures) {
    ++runs_;
    // Starts compare as text, which is time order for the fixed-width UTC form; an empty first_
    // means no run yet.
    if (first_.empty() || r.start < first_) first_ = r.start;
    if (r.start > last_) last_ = r.start;
    const bool passed = r.outcome == Outcome::Ok, interrupted = r.outcome == Outcome::Interrupted;
    if (passed) ++passed_;
    if (interrupted) ++interrupted_;
    // Days and hours are the reader's local ones, as the operators' shifts are.
    const std::string localHour = LocalHourKey(r.start);
    days_.insert(localHour.substr(0, 10));
    // A run the operator stopped has no verdict: it counts in neither, and is no card's test.
    if (!interrupted) {
        const bool first = firstTests_.IsFirst(r.cardId);
        if (first) {
            ++cards_;
            firstPassed_ += passed ? 1 : 0;
        }
        const std::string& hour = localHour;
        const std::string day = localHour.substr(0, 10);
        for (Verdicts* v : {&byHour_[hour], &byDay_[day], &stationByHour_[r.station][hour],
                            &stationByDay_[r.station][day], &byStation_[r.station],
                            &byReader_[r.readerSerial], &byOperator_[r.operatorName]}) {
            ++(passed ? v->passed : v->failed);
            if (first) {
                ++v->cards;
                v->firstPassed += passed ? 1 : 0;
            }
        }
    }
    if (IsFailure(r.outcome)) {
        const std::string reason = r.ReasonWithLimit();
        ++byReason_[reason];
        ++failures_[reason].count;
    }
    for (const StepTime& step : figures.steps) {
        auto& buckets = stepTimes_[step.step];
        buckets.resize(TimeBuckets);
        // The reader's time, not the operator's or the cable's.
        const long long waits = step.waitMs * 1000LL;
        ++buckets[TimeBucket(std::max(0LL, step.elapsedUs - waits))];
    }
    for (const Measurement& m : figures.measurements) {
        // A number has a unit or a bound (a plain number, a block's value, has no unit).
        if (!m.unit.empty() || m.low || m.high) {
            NumericLimit& n = numericLimits_[m.name];
            char* end = nullptr;
            const long long value = std::strtoll(m.value.c_str(), &end, 10);
            if (end == m.value.c_str()) continue;
            ++n.count;
            n.failed += m.pass ? 0 : 1;
            // Welford's running mean and sum of squared deviations, which needs no second pass: 10
            // then 14 give a mean of 12 and an m2 of 4 * (14 - 12) = 8.
            const double delta = static_cast<double>(value) - n.mean;
            n.mean += delta / static_cast<double>(n.count);
            n.m2 += delta * (static_cast<double>(value) - n.mean);
            n.low = m.low;
            n.high = m.high;
            n.unit = m.unit;
            ++n.values[value];
        } else {
            TextLimit& t = textLimits_[m.name];
            ++t.count;
            t.expected = m.expected;
            if (m.pass) continue;
            ++t.failed;
            // Once 20 different values are held, a new one raises only `failed`; those already
            // held go on counting.
            if (t.failedValues.size() < 20 || t.failedValues.count(m.value))
                ++t.failedValues[m.value];
        }
    }
}

} // namespace records
