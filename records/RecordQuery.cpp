/*
 * Boils whole run records down to what a command shows: digests that a filter can test, CSV lines
 * and a running summary. Digest and Figures copy out of a RunRecord what the rest needs;
 * RecordFilter::Matches judges a digest, and SummaryTally::Add counts it into its groups until
 * Text writes them out. The tally remembers cards in its own FirstTests, which learns a card by
 * being asked about it, so the order in which runs are added decides which run is a card's first
 * test. The CSV functions stand apart: they format what SheetRows gives and hold no state.
 */
#include "RecordQuery.h"
#include "LocalTime.h"
#include "SheetRows.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace records {

std::string NotRecords::Text() const {
    if (count == 0) return {};
    return (count == 1 ? std::string("1 line is not a run record (")
                       : std::to_string(count) + " lines are not run records (the first: ") +
           first + "), left out";
}

std::string NotRecords::RepeatedText() const {
    if (repeated == 0) return {};
    return (repeated == 1 ? std::string("1 line repeats the run ID of a record before it (")
                          : std::to_string(repeated) +
                                " lines repeat the run IDs of records before them (the first: ") +
           firstRepeated + "), counted once";
}

RecordDigest Digest(const RunRecord& r) {
    RecordDigest d;
    d.runId = r.runId;
    d.start = r.start;
    d.station = r.station;
    d.outcome = r.outcome;
    d.lastStep = r.EndedBy(); // a failed step a plan went on past, as the run's reason says
    d.cardId = r.cardId;
    d.readerSerial = r.readerSerial;
    d.operatorName = r.operatorName;
    d.plan = r.plan.name;
    d.planRevision = r.plan.revision;
    for (const Measurement& m : r.measurements)
        d.limits.push_back(m.name);
    if (const Measurement* failed = r.FirstFailed()) d.operatorTold = failed->operatorMessage;
    d.failedLimit = r.FailedLimit();
    d.entered = r.entered;
    return d;
}

RunFigures Figures(const RunRecord& r) {
    RunFigures f;
    // A step without a card wait counts 0 for it: none for the card and 40 ms for the device make
    // a waitMs of 40.
    for (const StepRecord& s : r.steps)
        f.steps.push_back({s.step, s.elapsedUs, s.cardWaitMs.value_or(0) + s.deviceWaitMs});
    f.measurements = r.measurements;
    return f;
}

// Asking is also recording: the hash goes into the table here, so a second question about the same
// ID gets false. An empty ID is turned away first, so that runs without a card are not taken for
// one card.
bool FirstTests::IsFirst(const std::string& cardId) {
    if (cardId.empty()) return false;
    // FNV-1a, never 0 (the empty slot's mark).
    uint64_t hash = 14695981039346656037ULL;
    for (const char c : cardId)
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    hash = hash == 0 ? 1 : hash;
    // Kept at most half full, so that a probe ends soon.
    if (2 * (used_ + 1) > slots_.size()) {
        // The table begins with no slots, so the first ID makes 1024; with 512 used, the next call
        // doubles them to 2048. The size stays a power of two, which Place's mask relies on. A
        // hash's slot depends on the size, so the old ones are placed anew, and used_ restarts at
        // 0 because Place counts it up again.
        std::vector<uint64_t> old(std::max<size_t>(1024, slots_.size() * 2), 0);
        old.swap(slots_);
        used_ = 0;
        for (const uint64_t h : old)
            if (h != 0) Place(h);
    }
    return Place(hash);
}

// Probes slot after slot, wrapping round at the end, until it meets the hash (known: false) or a
// free slot (new: stored, true). The loop has no other end, so the table must have a free slot, as
// IsFirst sees to before it calls.
bool FirstTests::Place(uint64_t hash) {
    const size_t mask = slots_.size() - 1;
    // The high bits are folded into the low ones because the mask keeps the low ones alone: 10
    // bits for 1024 slots.
    for (size_t i = static_cast<size_t>(hash ^ (hash >> 29)) & mask;; i = (i + 1) & mask) {
        if (slots_[i] == hash) return false;
        if (slots_[i] == 0) {
            slots_[i] = hash;
            ++used_;
            return true;
        }
    }
}

const std::vector<FieldFilter>& FieldFilters() {
    static const std::vector<FieldFilter> filters = {
        {&RecordFilter::station, &RecordDigest::station, "station"},
        {&RecordFilter::card, &RecordDigest::cardId, "cardId"},
        {&RecordFilter::reader, &RecordDigest::readerSerial, "reader.serialNumber"},
        {&RecordFilter::operatorName, &RecordDigest::operatorName, "operator"},
        {&RecordFilter::plan, &RecordDigest::plan, "plan.name"},
    };
    return filters;
}

bool RecordFilter::Matches(const RecordDigest& r) const {
    // Times compare as text, which works because they are written year first at a fixed width. A
    // run at `since` itself is kept and one at `before` is not, so two filters that meet at
    // midnight share no run.
    if (!since.empty() && r.start < since) return false;
    if (!before.empty() && !(r.start < before)) return false;
    for (const FieldFilter& f : FieldFilters())
        if (!(this->*f.given).empty() && r.*f.field != this->*f.given) return false;
    if (!limit.empty() && std::find(r.limits.begin(), r.limits.end(), limit) == r.limits.end())
        return false;
    if (!outcome.empty()) {
        // "failed" takes in whatever IsFailure does; any other word must equal the outcome's own.
        if (outcome == "failed" ? !IsFailure(r.outcome) : outcome != OutcomeWord(r.outcome))
            return false;
    }
    for (const auto& wanted : entered)
        if (std::find(r.entered.begin(), r.entered.end(), wanted) == r.entered.end()) return false;
    return true;
}

std::string CsvHeader() {
    return CsvLine(SheetHeader(false));
}

std::string CsvRow(const RunRecord& record) {
    // A row is never empty: the run ID comes first.
    return CsvLine(SheetRows(record, false).front());
}

std::string MeasurementsCsvHeader() {
    return CsvLine(SheetHeader(true));
}

std::string MeasurementsCsvRows(const RunRecord& record, const std::string& limit) {
    std::string rows;
    for (const SheetRow& row : SheetRows(record, true, limit))
        rows += CsvLine(row);
    return rows;
}

std::string SummaryTally::Counts::Text() const {
    // Interrupted runs leave the yield: of 10 runs with 2 interrupted and 7 passed, 8 are judged,
    // so 1 failed and the yield is 7 of 8.
    const long judged = runs - interrupted;
    std::string text = "runs " + std::to_string(runs) + ", passed " + std::to_string(passed) +
                       ", failed " + std::to_string(judged - passed);
    if (interrupted > 0) text += ", interrupted " + std::to_string(interrupted);
    // Of the runs that ended with a verdict: one the operator stopped is neither.
    if (judged > 0)
        text += ", yield " + YieldText(passed, judged, JudgedRuns(judged, interrupted > 0));
    if (cards > 0) {
        // Even a count of 19 digits makes 55 characters and the end mark, so 64 hold the text. 5
        // of 6 cards read as "83.3 % of 6 cards".
        char first[64];
        std::snprintf(first, sizeof first, ", first-pass yield %.1f %% of %ld card%s",
                      100.0 * static_cast<double>(firstPassed) / static_cast<double>(cards), cards,
                      cards == 1 ? "" : "s");
        text += first;
        if (TooFewToJudge(cards)) text += " (too few to judge)";
    }
    return text;
}

void SummaryTally::Add(const RecordDigest& r) {
    // The outcome is tested before IsFirst because asking records the card: an interrupted run
    // must leave it unknown, so that its next run with a verdict is still its first test.
    const bool first = r.outcome != Outcome::Interrupted && firstTests_.IsFirst(r.cardId);
    // operator[] makes a group at its first run, and the pointers outlast later insertions because
    // a std::map does not move its elements. The day is the first 10 characters of the local hour
    // key.
    std::vector<Counts*> counts = {&all_, &byStation_[r.station], &byReader_[r.readerSerial],
                                   &byOperator_[r.operatorName],
                                   &byDay_[LocalHourKey(r.start).substr(0, 10)]};
    for (const auto& [name, value] : r.entered) {
        auto group = std::find_if(byEntered_.begin(), byEntered_.end(),
                                  [&name = name](const auto& g) { return g.first == name; });
        if (group == byEntered_.end()) group = byEntered_.insert(byEntered_.end(), {name, {}});
        if (enteredTooMany_.count(name)) continue;
        // With 100 values held, a known one still counts, but a new one empties the group and bars
        // the name from then on, so that counts of some values are not shown as if they were the
        // whole.
        if (group->second.size() >= MostEnteredValues && !group->second.count(value)) {
            group->second.clear();
            enteredTooMany_.insert(name);
            continue;
        }
        counts.push_back(&group->second[value]);
    }
    for (Counts* c : counts) {
        ++c->runs;
        if (r.outcome == Outcome::Ok) ++c->passed;
        if (r.outcome == Outcome::Interrupted) ++c->interrupted;
        // A card that fails first at one station and then passes at another counts as a card at
        // the first alone.
        if (first) {
            ++c->cards;
            if (r.outcome == Outcome::Ok) ++c->firstPassed;
        }
    }
    if (IsFailure(r.outcome)) ++failedBy_[r.ReasonWithLimit()];
    // A failure without a message is left out, so these counts can add up to fewer than the
    // failures.
    if (IsFailure(r.outcome) && !r.operatorTold.empty()) ++toldBy_[r.operatorTold];
}

void SummaryTally::Add(const RecordDigest& r, const RunFigures& figures) {
    Add(r);
    for (const Measurement& m : figures.measurements)
        AddMeasured(limits_, r.station, r.readerSerial, m);
}

namespace {

// A name from a record in the summary's line of its own: its line breaks shown as the terminal
// escape shows the rest of its controls, so that a station named "st\nPASS" adds no line.
std::string InLine(const std::string& name) {
    std::string shown;
    for (const char c : name)
        shown += c == '\n' ? std::string("\\x0a") : std::string(1, c);
    return shown;
}

} // namespace

std::string SummaryTally::Text() const {
    std::string text = all_.Text() + "\n";
    if (!failedBy_.empty()) {
        // The commonest first, those as common in the order of their names.
        std::vector<std::pair<std::string, long>> reasons(failedBy_.begin(), failedBy_.end());
        // The map hands the reasons over by name, and a stable sort keeps that order among equal
        // counts.
        std::stable_sort(reasons.begin(), reasons.end(),
                         [](const auto& a, const auto& b) { return a.second > b.second; });
        text += "failed by reason:\n";
        for (const auto& [reason, count] : reasons)
            text += "  " + InLine(reason) + ": " + std::to_string(count) + "\n";
    }
    if (!toldBy_.empty()) {
        // As the reasons: what the station told the operator to do with the cards that failed.
        std::vector<std::pair<std::string, long>> told(toldBy_.begin(), toldBy_.end());
        std::stable_sort(told.begin(), told.end(),
                         [](const auto& a, const auto& b) { return a.second > b.second; });
        text += "failed by what the operator was told:\n";
        for (const auto& [message, count] : told)
            text += "  " + InLine(message) + ": " + std::to_string(count) + "\n";
    }
    const auto part = [&text](const char* title, const std::map<std::string, Counts>& parts) {
        if (parts.empty()) return;
        text += std::string(title) + ":\n";
        for (const auto& [name, counts] : parts)
            text += "  " + (name.empty() ? std::string("(none)") : InLine(name)) + ": " +
                    counts.Text() + "\n";
    };
    part("by station", byStation_);
    part("by reader", byReader_);
    part("by operator", byOperator_);
    for (const auto& [name, values] : byEntered_) {
        // A barred name stays in byEntered_ with its values cleared, so it still gets a line in
        // its place.
        if (enteredTooMany_.count(name))
            text += "by " + InLine(name) + ": more than " + std::to_string(MostEnteredValues) +
                    " values, too many to group by (--entered " + InLine(name) +
                    "=VALUE takes one)\n";
        else
            part(("by " + InLine(name)).c_str(), values);
    }
    if (!byDay_.empty()) {
        text += "by day (" + ZoneLabel() + "):\n";
        for (const auto& [day, counts] : byDay_)
            text += "  " + day + ": " + counts.Text() + "\n";
    }
    // Each numeric limit's capability, pooled, then apart by station and by reader: a pooled
    // figure of lines that measure apart fits none of them.
    for (const auto& [name, limit] : limits_) {
        const std::string unit = limit.unit.empty() ? "" : " " + limit.unit;
        // A structured binding cannot be captured by its plain name before C++20, hence `&limit =
        // limit`. A single value has no deviation, so that part needs n above 1.
        const auto figure = [&limit = limit, &unit](const Spread& spread) {
            return CapabilityText(CapabilityOf(spread, limit.low, limit.high), spread, limit.unit) +
                   ", mean " + FigureText(spread.mean) + unit +
                   (spread.n > 1 ? ", standard deviation " + FigureText(spread.Deviation()) + unit
                                 : std::string());
        };
        text += "capability of " + InLine(name) + " (" + BoundsText(limit) +
                "): " + figure(limit.all) + "\n";
        for (const auto& [title, parts] :
             {std::pair{"by station", &limit.byStation}, std::pair{"by reader", &limit.byReader}}) {
            text += std::string("  ") + title + ":\n";
            for (const auto& [part, spread] : *parts)
                text += "    " + (part.empty() ? std::string("(none)") : InLine(part)) + ": " +
                        figure(spread) + "\n";
        }
    }
    return text;
}

} // namespace records
