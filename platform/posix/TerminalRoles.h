// Which terminals are not reader ports: the system's active console, the virtual terminals and
// the terminal this program runs in. Frames written to any of them would land on a screen or in
// the system's log, never at a reader.
#pragma once

#include "../OpenError.h"
#include "DeviceTree.h"

#include <sys/types.h>

namespace platform::posix {

// The role of the terminal with device number `device`; the console is read from the tree's
// sys/class/tty/console/active.
TerminalRole RoleOf(dev_t device, const DeviceTree& tree);

} // namespace platform::posix
