// A record's UTC time as the local time of the computer that reads it (TZ chooses another
// zone), in the form a spreadsheet takes for a date and time: "2026-12-16 10:41:07.123".
#pragma once

#include <string>

namespace records {

// Empty for a text that is no time as IsoUtc writes them.
std::string LocalTimeText(const std::string& isoUtc);

} // namespace records
