// Fuzz target: every reading of a journal line. Whatever the bytes, each reader reads within
// the line; a line the quick reading takes is one the full reading takes too, with the digest
// and the report's figures the full reading gives, so `records --summary` never counts a run
// other than `records` lists it and the report never charts it otherwise; and a line the full
// reading takes goes into the report, the CSV and the database's values (what the forwarder
// binds) without a fault, whatever its fields hold or lack. Both readings hold a line to one
// rule of what a whole record is: such a record written again without one of its required
// fields, or with null for it, is refused by both; and so is one with a value its field's rule
// refuses (a run ID or a time with a space before it, an exit status that is not the outcome's,
// no step), which the full reading takes only where the rule does.
#include "Check.h"
#include "records/HtmlReport.h"
#include "records/LineDigest.h"
#include "records/RecordQuery.h"
#include "records/RunRecord.h"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    records::RunRecord record;
    std::string why;
    const bool read = records::ReadRunRecord(line, record, why);
    CHECK(read || !why.empty());
    records::RecordDigest quick;
    records::RunFigures figures;
    if (records::DigestLine(line, quick, &figures)) {
        CHECK(read);
        const records::RecordDigest full = records::Digest(record);
        CHECK(quick.runId == full.runId);
        CHECK(quick.start == full.start);
        CHECK(quick.station == full.station);
        CHECK(quick.outcome == full.outcome);
        CHECK(quick.cardId == full.cardId);
        CHECK(quick.readerSerial == full.readerSerial);
        CHECK(quick.lastStep == full.lastStep);
        CHECK(quick.operatorName == full.operatorName);
        CHECK(quick.plan == full.plan);
        CHECK(quick.limits == full.limits);
        CHECK(quick.failedLimit == full.failedLimit);
        // The report's figures as the full reading gives them.
        const records::RunFigures whole = records::Figures(record);
        CHECK(figures.steps.size() == whole.steps.size());
        for (size_t i = 0; i < whole.steps.size(); ++i) {
            CHECK(figures.steps[i].step == whole.steps[i].step);
            CHECK(figures.steps[i].elapsedUs == whole.steps[i].elapsedUs);
            CHECK(figures.steps[i].waitMs == whole.steps[i].waitMs);
        }
        CHECK(figures.measurements.size() == whole.measurements.size());
        for (size_t i = 0; i < whole.measurements.size(); ++i) {
            const records::Measurement &a = figures.measurements[i], &b = whole.measurements[i];
            CHECK(a.name == b.name && a.step == b.step && a.value == b.value && a.unit == b.unit &&
                  a.expected == b.expected && a.low == b.low && a.high == b.high &&
                  a.pass == b.pass);
        }
    }
    if (!read) return 0;
    const nlohmann::ordered_json whole = records::ToJson(record);
    records::RunRecord again;
    CHECK(records::ReadRunRecord(records::RecordText(whole), again, why));
    for (const records::RunField* field : records::RequiredFields()) {
        nlohmann::ordered_json lacking = whole, nulled = whole;
        lacking.erase(field->key);
        nulled[field->key] = nullptr;
        for (const nlohmann::ordered_json* cut : {&lacking, &nulled}) {
            const std::string text = records::RecordText(*cut);
            records::RunRecord refused;
            CHECK(!records::ReadRunRecord(text, refused, why));
            CHECK(!records::DigestLine(text, quick));
        }
    }
    // Each ruled field's value made one this program does not write, by its kind: a text with a
    // space before it, an exit status a thousand past, a list with nothing in it.
    for (const records::RunField* field : records::RuledFields()) {
        nlohmann::ordered_json changed = whole;
        nlohmann::ordered_json& value = changed[field->key];
        records::RunField::Value seen;
        seen.outcome = record.outcome;
        std::string text;
        if (value.is_string()) {
            text = " " + value.get<std::string>();
            value = text;
            seen.text = text;
        } else if (value.is_number_integer()) {
            seen.number = value.get<long long>() + 1000;
            value = seen.number;
        } else if (value.is_array()) {
            value = nlohmann::ordered_json::array();
        } else {
            continue;
        }
        const bool holds = field->holds(seen, nullptr);
        const std::string line = records::RecordText(changed);
        records::RunRecord changedRecord;
        CHECK(records::ReadRunRecord(line, changedRecord, why) == holds);
        CHECK(holds || !records::DigestLine(line, quick));
    }
    records::ReportTally report;
    report.Add(record);
    CHECK(report.Runs() == 1);
    CHECK(!report.Html("fuzz").empty());
    CHECK(!records::CsvRow(record).empty());
    for (const records::RunField& field : records::RunFields())
        if (field.value) field.value(record);
    CHECK(!records::RecordText(record).empty());
    return 0;
}
