#include "LocalTime.h"

#include "platform/Calendar.h"

#include <cstdio>
#include <ctime>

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

} // namespace

std::string LocalTimeText(const std::string& iso) {
    // "2026-12-16T09:41:07.123Z"
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
    char t = 0, z = 0;
    if (iso.size() != 24 ||
        std::sscanf(iso.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d.%3d%c", &year, &month, &day, &t, &hour,
                    &minute, &second, &ms, &z) != 9 ||
        t != 'T' || z != 'Z' || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 ||
        minute > 59 || second > 60)
        return {};
    const std::time_t utc = static_cast<std::time_t>(
        DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400LL +
        hour * 3600LL + minute * 60LL + second);
    std::tm local{};
    if (!platform::LocalCalendar(utc, local)) return {};
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, ms);
    return text;
}

namespace {

// The seconds since 1970 a calendar's date and time would be in UTC.
long long CalendarSeconds(const std::tm& c) {
    return DaysFromCivil(c.tm_year + 1900, static_cast<unsigned>(c.tm_mon + 1),
                         static_cast<unsigned>(c.tm_mday)) *
               86400LL +
           c.tm_hour * 3600LL + c.tm_min * 60LL + c.tm_sec;
}

} // namespace

bool UtcOffsetSeconds(std::time_t moment, long& seconds) {
    std::tm local{}, utc{};
    if (!platform::LocalCalendar(moment, local) || !platform::UtcCalendar(moment, utc))
        return false;
    seconds = static_cast<long>(CalendarSeconds(local) - CalendarSeconds(utc));
    return true;
}

} // namespace records
