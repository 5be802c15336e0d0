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

void ReportTally::AddFailedRun(const RunRecord& r) {
    FailureGroup& group = failures_[r.ReasonWithLimit()];
    group.runs.push_back(r);
    if (group.runs.size() > FailedRunsShown) group.runs.pop_front();
}

std::string ReportTally::Title() const {
    std::string title = "KAMPLO-IC Test station report: ";
    if (runs_ == 0) return title + "no runs";
    // Every station up to a handful; a plant's worth by its count.
    constexpr size_t Named = 6;
    size_t i = 0;
    for (const std::string& station : stations_) {
        if (i == Named - 1 && stations_.size() > Named) {
            title += " and " + std::to_string(stations_.size() - i) + " more stations";
            break;
        }
        title += (i++ ? ", " : "") + (station.empty() ? std::string("(none)") : station);
    }
    const std::string from = LocalHourKey(first_).substr(0, 10),
                      to = LocalHourKey(last_).substr(0, 10);
    title += ", " + from + (to == from ? "" : " to " + to) + " (" + ZoneLabel() + ")";
    std::string plans;
    long named = 0;
    for (const auto& [name, revision] : plans_)
        if (!name.empty())
            plans +=
                (named++ ? ", " : "") + name + (revision.empty() ? "" : " revision " + revision);
    if (named == 0) return title + ", no plan";
    return title + (named == 1 ? ", plan " : ", plans ") + plans +
           (plans_.begin()->first.empty() ? " and runs with no plan" : "");
}

void ReportTally::Add(const RecordDigest& r, const RunFigures& figures) {
    ++runs_;
    stations_.insert(r.station);
    plans_.emplace(r.plan, r.plan.empty() ? "" : r.planRevision);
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
        // A number has a unit or a bound; one the step did not show (words in its place) has
        // no value to count.
        if (!m.unit.empty() || m.low || m.high) {
            double value = 0;
            if (!NumericValue(m, value)) continue;
            NumericLimit& n = numericLimits_[m.name];
            n.failed += m.pass ? 0 : 1;
            ++n.values[value];
            AddMeasured(spreads_, r.station, r.readerSerial, m);
        } else {
            TextLimit& t = textLimits_[m.name];
            ++t.count;
            t.expected = m.expected;
            if (m.pass) continue;
            ++t.failed;
            if (t.failedValues.size() < 20 || t.failedValues.count(m.value))
                ++t.failedValues[m.value];
        }
    }
}

} // namespace records
