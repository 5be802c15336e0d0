// A record's UTC time as the local time of the computer that reads it (TZ chooses another
// zone), in the form a spreadsheet takes for a date and time: "2026-12-16 10:41:07.123".
#pragma once

#include <ctime>
#include <string>

namespace records {

// Empty for a text that is no time as IsoUtc writes them.
std::string LocalTimeText(const std::string& isoUtc);

// How far the local time is ahead of UTC at `moment` (TZ's zone, or the computer's), in
// seconds; false when the moment can't be shown as a date.
bool UtcOffsetSeconds(std::time_t moment, long& seconds);

} // namespace records
