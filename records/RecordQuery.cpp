#include "RecordQuery.h"

namespace records {

std::string FieldText(const nlohmann::ordered_json& record, const char* key) {
    const auto it = record.find(key);
    if (it == record.end() || it->is_null()) return {};
    return it->is_string() ? it->get<std::string>() : it->dump();
}

namespace {

std::string ReaderSerial(const nlohmann::ordered_json& record) {
    const auto reader = record.find("reader");
    if (reader == record.end() || !reader->is_object()) return {};
    return FieldText(*reader, "serialNumber");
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

RecordDigest Digest(const nlohmann::ordered_json& record) {
    RecordDigest d{FieldText(record, "start"),   FieldText(record, "station"),
                   FieldText(record, "outcome"), {},
                   FieldText(record, "cardId"),  ReaderSerial(record)};
    const auto steps = record.find("steps");
    if (steps != record.end() && steps->is_array() && !steps->empty())
        d.failedStep = FieldText(steps->back(), "step");
    return d;
}

bool RecordFilter::Matches(const nlohmann::ordered_json& record) const {
    return Matches(Digest(record));
}

bool RecordFilter::Matches(const RecordDigest& r) const {
    if (!since.empty() && r.start.compare(0, since.size(), since) < 0) return false;
    if (!until.empty() && r.start.compare(0, until.size(), until) > 0) return false;
    if (!station.empty() && r.station != station) return false;
    if (!card.empty() && r.cardId != card) return false;
    if (!reader.empty() && r.readerSerial != reader) return false;
    if (!outcome.empty()) {
        const std::string& o = r.outcome;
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
    const std::string failedStep =
        FieldText(record, "outcome") != "ok" ? Digest(record).failedStep : std::string();
    std::string readerVersion;
    if (const auto reader = record.find("reader"); reader != record.end() && reader->is_object())
        readerVersion = FieldText(*reader, "version");
    const std::string fields[] = {FieldText(record, "runId"),
                                  FieldText(record, "start"),
                                  FieldText(record, "end"),
                                  FieldText(record, "station"),
                                  FieldText(record, "operator"),
                                  FieldText(record, "comPort"),
                                  FieldText(record, "device"),
                                  ReaderSerial(record),
                                  readerVersion,
                                  FieldText(record, "cardId"),
                                  FieldText(record, "outcome"),
                                  failedStep,
                                  FieldText(record, "exitStatus"),
                                  FieldText(record, "elapsedUs"),
                                  FieldText(record, "restore")};
    std::string row;
    for (const std::string& f : fields)
        row += (row.empty() ? "" : ",") + Quoted(f);
    // A row is never empty: the run ID comes first.
    return row + "\r\n";
}

std::string SummaryTally::Counts::Text() const {
    std::string text = "runs " + std::to_string(runs) + ", passed " + std::to_string(passed) +
                       ", failed " + std::to_string(runs - passed - interrupted);
    if (interrupted > 0) text += ", interrupted " + std::to_string(interrupted);
    return text;
}

void SummaryTally::Add(const RecordDigest& r) {
    for (Counts* c : {&all_, &byStation_[r.station], &byDay_[r.start.substr(0, 10)]}) {
        ++c->runs;
        if (r.outcome == "ok") ++c->passed;
        if (r.outcome == "interrupted") ++c->interrupted;
    }
    if (r.outcome != "ok" && r.outcome != "interrupted") ++failedBy_[r.Reason()];
}

std::string SummaryTally::Text() const {
    std::string text = all_.Text() + "\n";
    if (!failedBy_.empty()) {
        text += "failed by reason:\n";
        for (const auto& [reason, count] : failedBy_)
            text += "  " + reason + ": " + std::to_string(count) + "\n";
    }
    if (!byStation_.empty()) {
        text += "by station:\n";
        for (const auto& [station, counts] : byStation_)
            text += "  " + (station.empty() ? std::string("(none)") : station) + ": " +
                    counts.Text() + "\n";
    }
    if (!byDay_.empty()) {
        text += "by day (UTC):\n";
        for (const auto& [day, counts] : byDay_)
            text += "  " + day + ": " + counts.Text() + "\n";
    }
    return text;
}

} // namespace records
