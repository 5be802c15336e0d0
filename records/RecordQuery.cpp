#include "RecordQuery.h"
#include "LocalTime.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace records {

namespace {

std::string Quoted(const std::string& field) {
    if (field.find_first_of(",\"\r\n") == std::string::npos) return field;
    std::string quoted = "\"";
    for (char c : field) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

} // namespace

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
    for (const Measurement& m : r.measurements)
        d.limits.push_back(m.name);
    if (const Measurement* failed = r.FirstFailed()) d.operatorTold = failed->operatorMessage;
    d.failedLimit = r.FailedLimit();
    d.entered = r.entered;
    return d;
}

RunFigures Figures(const RunRecord& r) {
    RunFigures f;
    for (const StepRecord& s : r.steps)
        f.steps.push_back({s.step, s.elapsedUs, s.cardWaitMs.value_or(0) + s.deviceWaitMs});
    f.measurements = r.measurements;
    return f;
}

bool FirstTests::IsFirst(const std::string& cardId) {
    if (cardId.empty()) return false;
    // FNV-1a, never 0 (the empty slot's mark).
    uint64_t hash = 14695981039346656037ULL;
    for (const char c : cardId)
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    hash = hash == 0 ? 1 : hash;
    // Kept at most half full, so that a probe ends soon.
    if (2 * (used_ + 1) > slots_.size()) {
        std::vector<uint64_t> old(std::max<size_t>(1024, slots_.size() * 2), 0);
        old.swap(slots_);
        used_ = 0;
        for (const uint64_t h : old)
            if (h != 0) Place(h);
    }
    return Place(hash);
}

bool FirstTests::Place(uint64_t hash) {
    const size_t mask = slots_.size() - 1;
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
    if (!since.empty() && r.start < since) return false;
    if (!before.empty() && !(r.start < before)) return false;
    for (const FieldFilter& f : FieldFilters())
        if (!(this->*f.given).empty() && r.*f.field != this->*f.given) return false;
    if (!limit.empty() && std::find(r.limits.begin(), r.limits.end(), limit) == r.limits.end())
        return false;
    if (!outcome.empty()) {
        if (outcome == "failed" ? !IsFailure(r.outcome) : outcome != OutcomeWord(r.outcome))
            return false;
    }
    for (const auto& wanted : entered)
        if (std::find(r.entered.begin(), r.entered.end(), wanted) == r.entered.end()) return false;
    return true;
}

namespace {

// A text a spreadsheet would take for a formula (=, +, -, @, a tab or a CR first) gets a ' in
// front, which it shows as text: a station named =HYPERLINK(...) never runs.
std::string Neutralised(const std::string& text) {
    if (!text.empty() && std::string("=+-@\t\r").find(text[0]) != std::string::npos)
        return "'" + text;
    return text;
}

} // namespace

std::string CsvHeader() {
    std::string header;
    for (const RunField* f : CsvFields())
        header += (header.empty() ? "" : ",") + std::string(f->csvHeader);
    return header + "\r\n";
}

std::string CsvRow(const RunRecord& record) {
    std::string row;
    bool first = true;
    for (const RunField* f : CsvFields()) {
        const FieldValue v = f->value(record);
        std::string text;
        if (const auto* t = std::get_if<std::string>(&v)) text = Neutralised(*t);
        if (const auto* n = std::get_if<long long>(&v)) text = std::to_string(*n);
        if (const auto* b = std::get_if<bool>(&v)) text = *b ? "true" : "false";
        row += (first ? "" : ",") + Quoted(text);
        first = false;
    }
    // A row is never empty: the run ID comes first.
    return row + "\r\n";
}

std::string MeasurementsCsvHeader() {
    return "runId,start,station,cardId,planName,planRevision,step,name,value,unit,expected,low,"
           "high,verdict,operator,readerSerialNumber,comPort,device\r\n";
}

std::string MeasurementsCsvRows(const RunRecord& record, const std::string& limit) {
    std::string rows;
    const auto bound = [](const std::optional<double>& b) {
        return b ? BoundText(*b) : std::string();
    };
    // As the runs' CSV gives the port: the COM number, empty for a device by path.
    const std::string comPort = record.comPort > 0 ? std::to_string(record.comPort) : "";
    for (const Measurement& m : record.measurements) {
        if (!limit.empty() && m.name != limit) continue;
        const std::string fields[] = {record.runId,
                                      record.start,
                                      record.station,
                                      record.cardId,
                                      record.plan.name,
                                      record.plan.revision,
                                      m.step,
                                      m.name,
                                      m.value,
                                      m.unit,
                                      m.expected,
                                      bound(m.low),
                                      bound(m.high),
                                      m.pass ? "pass" : "fail",
                                      record.operatorName,
                                      record.readerSerial,
                                      comPort,
                                      record.device};
        std::string row;
        for (const std::string& f : fields)
            row += (row.empty() ? "" : ",") + Quoted(Neutralised(f));
        rows += row + "\r\n";
    }
    return rows;
}

std::string SummaryTally::Counts::Text() const {
    const long judged = runs - interrupted;
    std::string text = "runs " + std::to_string(runs) + ", passed " + std::to_string(passed) +
                       ", failed " + std::to_string(judged - passed);
    if (interrupted > 0) text += ", interrupted " + std::to_string(interrupted);
    // Of the runs that ended with a verdict: one the operator stopped is neither.
    if (judged > 0) {
        char yield[32];
        std::snprintf(yield, sizeof yield, ", yield %.1f %%",
                      100.0 * static_cast<double>(passed) / static_cast<double>(judged));
        text += yield;
    }
    if (cards > 0) {
        char first[64];
        std::snprintf(first, sizeof first, ", first-pass yield %.1f %% of %ld card%s",
                      100.0 * static_cast<double>(firstPassed) / static_cast<double>(cards), cards,
                      cards == 1 ? "" : "s");
        text += first;
    }
    return text;
}

void SummaryTally::Add(const RecordDigest& r) {
    const bool first = r.outcome != Outcome::Interrupted && firstTests_.IsFirst(r.cardId);
    std::vector<Counts*> counts = {&all_, &byStation_[r.station], &byReader_[r.readerSerial],
                                   &byOperator_[r.operatorName],
                                   &byDay_[LocalHourKey(r.start).substr(0, 10)]};
    for (const auto& [name, value] : r.entered) {
        auto group = std::find_if(byEntered_.begin(), byEntered_.end(),
                                  [&name = name](const auto& g) { return g.first == name; });
        if (group == byEntered_.end()) group = byEntered_.insert(byEntered_.end(), {name, {}});
        counts.push_back(&group->second[value]);
    }
    for (Counts* c : counts) {
        ++c->runs;
        if (r.outcome == Outcome::Ok) ++c->passed;
        if (r.outcome == Outcome::Interrupted) ++c->interrupted;
        if (first) {
            ++c->cards;
            if (r.outcome == Outcome::Ok) ++c->firstPassed;
        }
    }
    if (IsFailure(r.outcome)) ++failedBy_[r.ReasonWithLimit()];
    if (IsFailure(r.outcome) && !r.operatorTold.empty()) ++toldBy_[r.operatorTold];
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
    for (const auto& [name, values] : byEntered_)
        part(("by " + InLine(name)).c_str(), values);
    if (!byDay_.empty()) {
        text += "by day (" + ZoneLabel() + "):\n";
        for (const auto& [day, counts] : byDay_)
            text += "  " + day + ": " + counts.Text() + "\n";
    }
    return text;
}

} // namespace records
