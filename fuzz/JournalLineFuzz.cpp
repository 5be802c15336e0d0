// Fuzz target: the quick reading of a journal line. Whatever the bytes, it reads within the
// line; a line it takes is one the full reading takes too, with the digest the full reading
// gives, so `records --summary` never counts a run other than `records` lists it.
#include "Check.h"
#include "records/LineDigest.h"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    records::RecordDigest quick;
    if (!records::DigestLine(line, quick)) return 0;
    records::RunRecord record;
    std::string why;
    CHECK(records::ReadRunRecord(line, record, why));
    const records::RecordDigest full = records::Digest(record);
    CHECK(quick.start == full.start);
    CHECK(quick.station == full.station);
    CHECK(quick.outcome == full.outcome);
    CHECK(quick.cardId == full.cardId);
    CHECK(quick.readerSerial == full.readerSerial);
    CHECK(quick.lastStep == full.lastStep);
    return 0;
}
