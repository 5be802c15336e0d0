// The machine this program runs on, by the name its network knows it by: the station's name
// in the records of its runs, unless it is given one.
#pragma once

#include <string>

namespace platform {

// The host name; "unknown" when the system gives none.
std::string HostName();

} // namespace platform
