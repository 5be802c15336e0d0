// Fuzz target: the quick reading of a journal line. Whatever the bytes, it reads within the
// line; and for a line that parses as a record, a digest it gives is the one the full parse
// gives, so `records --summary` never counts a run other than `records` lists it.
#include "Check.h"
#include "records/LineDigest.h"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    records::RecordDigest quick;
    if (!records::DigestLine(line, quick)) return 0;
    const auto record = nlohmann::ordered_json::parse(line.begin(), line.end(), nullptr, false);
    if (record.is_discarded() || !record.is_object() || !record.contains("runId")) return 0;
    const records::RecordDigest parsed = records::Digest(record);
    CHECK(quick.start == parsed.start);
    CHECK(quick.station == parsed.station);
    CHECK(quick.outcome == parsed.outcome);
    CHECK(quick.cardId == parsed.cardId);
    CHECK(quick.readerSerial == parsed.readerSerial);
    CHECK(quick.failedStep == parsed.failedStep);
    return 0;
}
