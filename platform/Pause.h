// Suspends the calling thread for a number of milliseconds.
#pragma once

#include <cstdint>

namespace platform {

void Pause(uint32_t milliseconds);

} // namespace platform
