// A moment as a calendar date and time, in UTC or in the machine's time zone, into the caller's
// own struct: readers on threads of their own each convert without sharing a result.
#pragma once

#include <ctime>

namespace platform {

// False when the moment can't be shown as a date (out of the system's range).
bool UtcCalendar(std::time_t moment, std::tm& calendar);
bool LocalCalendar(std::time_t moment, std::tm& calendar);

} // namespace platform
