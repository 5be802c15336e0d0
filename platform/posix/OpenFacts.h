// What the POSIX opener records about a device when its open fails.
#pragma once

#include "../OpenError.h"

namespace platform::posix {

// The device's owner, group, mode and USB identity, as they are now.
void TakeAccessFacts(OpenError& error);

} // namespace platform::posix
