// Record times (UTC to the millisecond, "2026-12-16T09:41:07.123Z") and the local time of the
// computer that reads them (TZ chooses another zone): a time as a spreadsheet takes it, the
// local day and hour a run falls in, the zone's name for a heading, and the bounds a user gives
// --since and --until in local time, UTC or with an offset.
#pragma once

#include <ctime>
#include <string>

namespace records {

// "2026-12-16 10:41:07.123" in the local zone; empty for a text that is no time as IsoUtc
// writes them.
std::string LocalTimeText(const std::string& isoUtc);

// The local hour a record's time falls in, "2026-12-16T10" (its first 10 characters the local
// day); a text that is no record time is given back cut to 13 characters, as it stands.
std::string LocalHourKey(const std::string& isoUtc);

// How far the local time is ahead of UTC at `moment` (TZ's zone, or the computer's), in
// seconds; false when the moment can't be shown as a date.
bool UtcOffsetSeconds(std::time_t moment, long& seconds);
// Such an offset as a heading says it: "UTC+05:30", "UTC-03:00".
std::string UtcOffsetText(long long seconds);

// The zone local days and hours are counted in, for a heading: "UTC" where the zone is UTC the
// year round, else "local time, UTC+05:30" (or "UTC+01:00/+02:00" where daylight time moves it).
std::string ZoneLabel();

// The first record time a --since (`until` false) takes, or the first one after those a
// --until (`until` true) takes, as a record writes it. `text` is a time to any precision from
// the year on (2026, 2026-12-16, 2026-12-16T09:41, ...T09:41:07.123), in the local zone, or in
// UTC with Z, or at an offset (+01:00, -0500); or "today" or "yesterday" (local days, `now`
// telling which). A bound takes in all of its precision: --until 2026-12-16 takes the whole
// day. False with the reason for anything else.
bool TimeBound(const std::string& text, bool until, std::time_t now, std::string& iso,
               std::string& error);

} // namespace records
