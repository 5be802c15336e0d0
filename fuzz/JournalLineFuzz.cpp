// Fuzz target: every reading of a journal line. Whatever the bytes, each reader reads within
// the line; a line the quick reading takes is one the full reading takes too, with the digest
// the full reading gives, so `records --summary` never counts a run other than `records` lists
// it; and a line the full reading takes goes into the report, the CSV and the database's values
// (what the forwarder binds) without a fault, whatever its fields hold or lack.
#include "Check.h"
#include "records/HtmlReport.h"
#include "records/LineDigest.h"
#include "records/RecordQuery.h"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    records::RunRecord record;
    std::string why;
    const bool read = records::ReadRunRecord(line, record, why);
    CHECK(read || !why.empty());
    records::RecordDigest quick;
    if (records::DigestLine(line, quick)) {
        CHECK(read);
        const records::RecordDigest full = records::Digest(record);
        CHECK(quick.start == full.start);
        CHECK(quick.station == full.station);
        CHECK(quick.outcome == full.outcome);
        CHECK(quick.cardId == full.cardId);
        CHECK(quick.readerSerial == full.readerSerial);
        CHECK(quick.lastStep == full.lastStep);
    }
    if (!read) return 0;
    records::ReportTally report;
    report.Add(record);
    CHECK(report.Runs() == 1);
    CHECK(!report.Html("fuzz").empty());
    CHECK(!records::CsvRow(record).empty());
    for (const records::RunField& field : records::RunFields())
        field.value(record);
    CHECK(!records::RecordText(record).empty());
    return 0;
}
