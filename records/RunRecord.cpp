#include "RunRecord.h"

#include <cstdio>

namespace records {

std::string IsoUtc(uint64_t unixMs) {
    // Days since 1970 to a civil date (the proleptic Gregorian calendar), as Howard Hinnant's
    // days_from_civil inverse: no time zone database, no locale, the same on every system.
    const int64_t days = static_cast<int64_t>(unixMs / 86400000u);
    const uint64_t msOfDay = unixMs % 86400000u;
    const int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t dayOfEra = z - era * 146097;
    const int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t mp = (5 * dayOfYear + 2) / 153;
    const int64_t day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    char text[80]; // room for any year the types can hold
    std::snprintf(
        text, sizeof text, "%04lld-%02lld-%02lldT%02u:%02u:%02u.%03uZ",
        static_cast<long long>(year), static_cast<long long>(month), static_cast<long long>(day),
        static_cast<unsigned>(msOfDay / 3600000u), static_cast<unsigned>(msOfDay / 60000u % 60u),
        static_cast<unsigned>(msOfDay / 1000u % 60u), static_cast<unsigned>(msOfDay % 1000u));
    return text;
}

std::string RecordText(const nlohmann::ordered_json& record) {
    return record.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

nlohmann::ordered_json RunRecord(const RunFacts& f, const nlohmann::ordered_json& steps) {
    nlohmann::ordered_json record = {{"runId", f.runId}, {"run", f.run}, {"station", f.station}};
    if (!f.operatorName.empty()) record["operator"] = f.operatorName;
    record["version"] = f.version;
    record["start"] = IsoUtc(f.startMs);
    record["end"] = IsoUtc(f.endMs);
    if (f.comPort > 0) record["comPort"] = f.comPort;
    if (!f.device.empty()) record["device"] = f.device;
    if (!f.readerSerial.empty() || !f.readerVersion.empty()) {
        nlohmann::ordered_json reader = nlohmann::ordered_json::object();
        if (!f.readerSerial.empty()) reader["serialNumber"] = f.readerSerial;
        if (!f.readerVersion.empty()) reader["version"] = f.readerVersion;
        record["reader"] = reader;
    }
    if (!f.cardId.empty()) record["cardId"] = f.cardId;
    record["outcome"] = f.outcome;
    record["exitStatus"] = f.exitStatus;
    // Whole milliseconds, as the tool has always given them, and the microseconds that tell
    // sub-millisecond runs apart.
    record["elapsedMs"] = f.elapsedUs / 1000;
    record["elapsedUs"] = f.elapsedUs;
    if (f.cardWaitMs >= 0) record["cardWaitMs"] = f.cardWaitMs;
    if (f.deviceWaitMs > 0) record["deviceWaitMs"] = f.deviceWaitMs;
    if (!f.restore.empty()) {
        record["restore"] = f.restore;
        record["cardChanged"] = f.cardChanged;
    }
    record["steps"] = steps;
    return record;
}

} // namespace records
