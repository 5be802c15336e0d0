#include "LocalTime.h"
#include "RunRecord.h"

#include "platform/Calendar.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace records {
namespace {

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar (Howard Hinnant's
// days_from_civil): timegm is not everywhere.
long long DaysFromCivil(int y, unsigned m, unsigned d) {
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

// The moment a calendar's fields name when they are read as UTC.
long long AsUtc(const std::tm& t) {
    return DaysFromCivil(t.tm_year + 1900, static_cast<unsigned>(t.tm_mon + 1),
                         static_cast<unsigned>(t.tm_mday)) *
               86400LL +
           t.tm_hour * 3600LL + t.tm_min * 60LL + t.tm_sec;
}

// A record's time to the second, and its milliseconds; false for a text that is none.
bool ParseRecordTime(const std::string& iso, std::time_t& utc, int& ms) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    char t = 0, z = 0;
    if (iso.size() != 24 ||
        std::sscanf(iso.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d.%3d%c", &year, &month, &day, &t, &hour,
                    &minute, &second, &ms, &z) != 9 ||
        t != 'T' || z != 'Z' || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 ||
        minute > 59 || second > 60)
        return false;
    utc = static_cast<std::time_t>(
        DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400LL +
        hour * 3600LL + minute * 60LL + second);
    return true;
}

// Seconds the local zone is ahead of UTC at `moment`.
long long LocalOffset(std::time_t moment) {
    std::tm local{};
    if (!platform::LocalCalendar(moment, local)) return 0;
    return AsUtc(local) - static_cast<long long>(moment);
}

// The fields a bound gives, to the precision it gives them.
struct BoundFields {
    int year = 0, month = 1, day = 1, hour = 0, minute = 0, second = 0, ms = 0;
    enum Precision { Year, Month, Day, Hour, Minute, Second, Milli } precision = Year;
    int msDigits = 0;
    enum class Zone { Local, Utc, Offset } zone = Zone::Local;
    long long offset = 0; // seconds ahead of UTC
};

bool Digits(const std::string& text, size_t at, size_t count, int& value) {
    if (at + count > text.size()) return false;
    value = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

// "2026-12-16T09:41:07.123", any prefix from the year, then nothing, Z or an offset.
bool ParseBound(const std::string& text, BoundFields& f) {
    size_t at = 0;
    if (!Digits(text, 0, 4, f.year)) return false;
    at = 4;
    const struct {
        char separator;
        int BoundFields::*field;
        int low, high;
        BoundFields::Precision precision;
    } parts[] = {{'-', &BoundFields::month, 1, 12, BoundFields::Month},
                 {'-', &BoundFields::day, 1, 31, BoundFields::Day},
                 {'T', &BoundFields::hour, 0, 23, BoundFields::Hour},
                 {':', &BoundFields::minute, 0, 59, BoundFields::Minute},
                 {':', &BoundFields::second, 0, 59, BoundFields::Second}};
    for (const auto& part : parts) {
        if (at == text.size() || text[at] != part.separator) break;
        if (!Digits(text, at + 1, 2, f.*part.field) || f.*part.field < part.low ||
            f.*part.field > part.high)
            return false;
        at += 3;
        f.precision = part.precision;
    }
    if (f.precision == BoundFields::Second && at < text.size() && text[at] == '.') {
        ++at;
        while (at < text.size() && f.msDigits < 3 && text[at] >= '0' && text[at] <= '9') {
            f.ms = f.ms * 10 + (text[at++] - '0');
            ++f.msDigits;
        }
        if (f.msDigits == 0) return false;
        for (int i = f.msDigits; i < 3; ++i)
            f.ms *= 10;
        f.precision = BoundFields::Milli;
    }
    if (f.precision == BoundFields::Day && f.day > 28) {
        // A day the month does not have (2026-02-30) is no day.
        const long long first = DaysFromCivil(f.year, static_cast<unsigned>(f.month), 1);
        const int nextYear = f.month == 12 ? f.year + 1 : f.year;
        const unsigned nextMonth = f.month == 12 ? 1u : static_cast<unsigned>(f.month + 1);
        if (f.day > DaysFromCivil(nextYear, nextMonth, 1) - first) return false;
    }
    if (at == text.size()) return true;
    if (text[at] == 'Z' && at + 1 == text.size()) {
        f.zone = BoundFields::Zone::Utc;
        return true;
    }
    // An offset: +01:00, +0100 or +01.
    if (text[at] != '+' && text[at] != '-') return false;
    const int sign = text[at] == '-' ? -1 : 1;
    int hours = 0, minutes = 0;
    if (!Digits(text, at + 1, 2, hours) || hours > 14) return false;
    size_t end = at + 3;
    if (end < text.size()) {
        if (text[end] == ':') ++end;
        if (!Digits(text, end, 2, minutes) || minutes > 59) return false;
        end += 2;
    }
    if (end != text.size()) return false;
    f.zone = BoundFields::Zone::Offset;
    f.offset = sign * (hours * 3600LL + minutes * 60LL);
    return true;
}

// The fields, moved on by one of their precision (the next month, day, ...).
void StepOn(BoundFields& f) {
    switch (f.precision) {
    case BoundFields::Year:
        ++f.year;
        return;
    case BoundFields::Month:
        if (++f.month > 12) {
            f.month = 1;
            ++f.year;
        }
        return;
    case BoundFields::Day:
        ++f.day; // normalised below, as the calendar counts
        return;
    case BoundFields::Hour:
        ++f.hour;
        return;
    case BoundFields::Minute:
        ++f.minute;
        return;
    case BoundFields::Second:
        ++f.second;
        return;
    case BoundFields::Milli: {
        int unit = 1;
        for (int i = f.msDigits; i < 3; ++i)
            unit *= 10;
        f.ms += unit;
        return;
    }
    }
}

// The UTC moment (seconds, and milliseconds past them) the fields name in their zone; of a
// local time the clocks showed twice (the hour they were put back), the `latest` one or the
// earliest.
void MomentOf(const BoundFields& f, bool latest, long long& seconds, int& ms) {
    const long long carry = f.ms / 1000;
    ms = f.ms % 1000;
    const long long days = DaysFromCivil(f.year, static_cast<unsigned>(f.month), 1) + (f.day - 1);
    const long long asUtc = days * 86400LL + f.hour * 3600LL + f.minute * 60LL + f.second + carry;
    if (f.zone == BoundFields::Zone::Utc) {
        seconds = asUtc;
        return;
    }
    if (f.zone == BoundFields::Zone::Offset) {
        seconds = asUtc - f.offset;
        return;
    }
    // Local: the zone's offset at that moment, found from the offset near it (once more for a
    // moment on the other side of a change to or from daylight time).
    long long guess = asUtc - LocalOffset(static_cast<std::time_t>(asUtc));
    guess = asUtc - LocalOffset(static_cast<std::time_t>(guess));
    seconds = guess;
    // The zone's offsets a day before and after: a time shown at each is shown twice, and a
    // --since takes the first of them, a --until (the moment after the last it takes) the
    // second, so that neither leaves out the runs of the hour the clocks repeated.
    for (const long long around : {-86400LL, 86400LL}) {
        const long long offset = LocalOffset(static_cast<std::time_t>(asUtc + around));
        const long long moment = asUtc - offset;
        if (LocalOffset(static_cast<std::time_t>(moment)) != offset) continue;
        if (latest ? moment > seconds : moment < seconds) seconds = moment;
    }
}

} // namespace

std::string LocalTimeText(const std::string& iso) {
    std::time_t utc = 0;
    int ms = 0;
    std::tm local{};
    if (!ParseRecordTime(iso, utc, ms) || !platform::LocalCalendar(utc, local)) return {};
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, ms);
    return text;
}

std::string LocalHourKey(const std::string& iso) {
    // Records come in runs of the same minute: the zone is asked once a minute of them.
    static thread_local std::string lastMinute, lastKey;
    if (iso.size() >= 16 && iso.compare(0, 16, lastMinute) == 0) return lastKey;
    std::time_t utc = 0;
    int ms = 0;
    std::tm local{};
    // A local year past 9999 (the last record times, east of UTC) has no such key: its UTC one.
    if (!ParseRecordTime(iso, utc, ms) || !platform::LocalCalendar(utc, local) ||
        local.tm_year + 1900 > 9999)
        return iso.substr(0, 13);
    char text[48]; // room for any int the calendar holds, as the compiler counts
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour);
    lastMinute = iso.substr(0, 16);
    lastKey = text;
    return lastKey;
}

bool UtcOffsetSeconds(std::time_t moment, long& seconds) {
    std::tm local{};
    if (!platform::LocalCalendar(moment, local)) return false;
    seconds = static_cast<long>(AsUtc(local) - static_cast<long long>(moment));
    return true;
}

std::string UtcOffsetText(long long seconds) {
    const long long minutes = (seconds < 0 ? -seconds : seconds) / 60;
    char text[40];
    std::snprintf(text, sizeof text, "UTC%c%02lld:%02lld", seconds < 0 ? '-' : '+', minutes / 60,
                  minutes % 60);
    return text;
}

std::string ZoneLabel() {
    const std::time_t now = std::time(nullptr);
    // Now and half a year away: a zone with daylight time shows both of its offsets.
    const long long a = LocalOffset(now), b = LocalOffset(now - std::time_t{182} * 86400);
    if (a == 0 && b == 0) return "UTC";
    if (a == b) return "local time, " + UtcOffsetText(a);
    // "UTC+01:00/+02:00"
    return "local time, " + UtcOffsetText(std::min(a, b)) + "/" +
           UtcOffsetText(std::max(a, b)).substr(3);
}

bool TimeBound(const std::string& text, bool until, std::time_t now, std::string& iso,
               std::string& error) {
    BoundFields f;
    if (text == "today" || text == "yesterday") {
        std::tm local{};
        if (!platform::LocalCalendar(now - (text == "yesterday" ? 86400 : 0), local)) {
            error = "the computer's clock shows no date";
            return false;
        }
        f.year = local.tm_year + 1900;
        f.month = local.tm_mon + 1;
        f.day = local.tm_mday;
        f.precision = BoundFields::Day;
    } else if (!ParseBound(text, f)) {
        error = "\"" + text +
                "\" is no time like 2026-12-16, 2026-12-16T09:41 (local time), "
                "2026-12-16T09:41:07Z (UTC), 2026-12-16T10:41+01:00, today or yesterday";
        return false;
    }
    if (until) StepOn(f);
    long long seconds = 0;
    int ms = 0;
    MomentOf(f, until, seconds, ms);
    // Before 1970 no record was made: the first record time there can be says the same.
    iso = seconds < 0 ? IsoUtc(0)
                      : IsoUtc(static_cast<uint64_t>(seconds) * 1000u + static_cast<uint64_t>(ms));
    return true;
}

} // namespace records
