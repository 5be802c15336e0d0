#include "RecordQuery.h"

#include <map>

namespace records {
namespace {

std::string Text(const nlohmann::ordered_json& record, const char* key) {
    const auto it = record.find(key);
    if (it == record.end() || it->is_null()) return {};
    return it->is_string() ? it->get<std::string>() : it->dump();
}

std::string ReaderSerial(const nlohmann::ordered_json& record) {
    const auto reader = record.find("reader");
    if (reader == record.end() || !reader->is_object()) return {};
    return Text(*reader, "serialNumber");
}

// The step a failed run failed at, and why: "test: mismatch".
std::string FailedBecause(const nlohmann::ordered_json& record) {
    const auto steps = record.find("steps");
    std::string step;
    if (steps != record.end() && steps->is_array() && !steps->empty())
        step = Text(steps->back(), "step");
    return (step.empty() ? std::string() : step + ": ") + Text(record, "outcome");
}

std::string Quoted(const std::string& field) {
    if (field.find_first_of(",\"\r\n") == std::string::npos) return field;
    std::string quoted = "\"";
    for (char c : field) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

struct Tally {
    long runs = 0, passed = 0, interrupted = 0;
    void Count(const std::string& outcome) {
        ++runs;
        if (outcome == "ok") ++passed;
        if (outcome == "interrupted") ++interrupted;
    }
    std::string Text() const {
        std::string text = "runs " + std::to_string(runs) + ", passed " + std::to_string(passed) +
                           ", failed " + std::to_string(runs - passed - interrupted);
        if (interrupted > 0) text += ", interrupted " + std::to_string(interrupted);
        return text;
    }
};

} // namespace

bool CheckTimeBound(const std::string& text, std::string& error) {
    // The shape of "2026-12-16T09:41:07.123Z", to any length of it from the year on.
    const std::string shape = "dddd-dd-ddTdd:dd:dd.dddZ";
    bool ok = text.size() >= 4 && text.size() <= shape.size();
    for (size_t i = 0; ok && i < text.size(); ++i)
        ok = shape[i] == 'd' ? text[i] >= '0' && text[i] <= '9' : text[i] == shape[i];
    if (!ok) error = "\"" + text + "\" is no UTC time like 2026-12-16 or 2026-12-16T09:41:07Z";
    return ok;
}

bool RecordFilter::Matches(const nlohmann::ordered_json& record) const {
    const std::string start = Text(record, "start");
    if (!since.empty() && start.compare(0, since.size(), since) < 0) return false;
    if (!until.empty() && start.compare(0, until.size(), until) > 0) return false;
    if (!station.empty() && Text(record, "station") != station) return false;
    if (!card.empty() && Text(record, "cardId") != card) return false;
    if (!reader.empty() && ReaderSerial(record) != reader) return false;
    if (!outcome.empty()) {
        const std::string o = Text(record, "outcome");
        // "failed" stands for every outcome but a pass and an operator's stop.
        if (outcome == "failed" ? (o == "ok" || o == "interrupted") : o != outcome) return false;
    }
    return true;
}

std::string CsvHeader() {
    return "runId,start,end,station,operator,comPort,device,readerSerialNumber,readerVersion,"
           "cardId,outcome,failedStep,exitStatus,elapsedUs,restore\r\n";
}

std::string CsvRow(const nlohmann::ordered_json& record) {
    std::string failedStep;
    if (Text(record, "outcome") != "ok") {
        const std::string because = FailedBecause(record);
        failedStep = because.substr(0, because.find(": "));
    }
    std::string readerVersion;
    if (const auto reader = record.find("reader"); reader != record.end() && reader->is_object())
        readerVersion = Text(*reader, "version");
    const std::string fields[] = {
        Text(record, "runId"),      Text(record, "start"),     Text(record, "end"),
        Text(record, "station"),    Text(record, "operator"),  Text(record, "comPort"),
        Text(record, "device"),     ReaderSerial(record),      readerVersion,
        Text(record, "cardId"),     Text(record, "outcome"),   failedStep,
        Text(record, "exitStatus"), Text(record, "elapsedUs"), Text(record, "restore")};
    std::string row;
    for (const std::string& f : fields)
        row += (row.empty() ? "" : ",") + Quoted(f);
    // A row is never empty: the run ID comes first.
    return row + "\r\n";
}

std::string Summary(const std::vector<nlohmann::ordered_json>& records) {
    Tally all;
    std::map<std::string, long> failedBy;
    std::map<std::string, Tally> byStation, byDay;
    for (const auto& record : records) {
        const std::string outcome = Text(record, "outcome");
        all.Count(outcome);
        byStation[Text(record, "station")].Count(outcome);
        byDay[Text(record, "start").substr(0, 10)].Count(outcome);
        if (outcome != "ok" && outcome != "interrupted") ++failedBy[FailedBecause(record)];
    }
    std::string text = all.Text() + "\n";
    if (!failedBy.empty()) {
        text += "failed by reason:\n";
        for (const auto& [reason, count] : failedBy)
            text += "  " + reason + ": " + std::to_string(count) + "\n";
    }
    if (!byStation.empty()) {
        text += "by station:\n";
        for (const auto& [station, tally] : byStation)
            text += "  " + (station.empty() ? std::string("(none)") : station) + ": " +
                    tally.Text() + "\n";
    }
    if (!byDay.empty()) {
        text += "by day (UTC):\n";
        for (const auto& [day, tally] : byDay)
            text += "  " + day + ": " + tally.Text() + "\n";
    }
    return text;
}

} // namespace records
