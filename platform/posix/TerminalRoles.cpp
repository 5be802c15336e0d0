#include "TerminalRoles.h"

#include <fstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace platform::posix {
namespace {

// Linux's device numbers: the virtual terminals are major 4, minors 0 to 63; /dev/tty and
// /dev/console are major 5, minors 0 and 1.
constexpr unsigned VirtualTerminalMajor = 4, LastVirtualTerminalMinor = 63;
constexpr unsigned AliasMajor = 5, CurrentTtyMinor = 0, ConsoleMinor = 1;

bool IsConsole(dev_t device, const DeviceTree& tree) {
    if (major(device) == AliasMajor && minor(device) == ConsoleMinor) return true;
    // "tty0 ttyS0": the kernel's names of the terminals it writes its messages to.
    std::ifstream active(tree.sys + "/class/tty/console/active");
    std::string name;
    while (active >> name) {
        struct stat st {};
        if (stat(("/dev/" + name).c_str(), &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == device)
            return true;
    }
    return false;
}

bool IsOwnTerminal(dev_t device) {
    if (major(device) == AliasMajor && minor(device) == CurrentTtyMinor) return true;
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        struct stat st {};
        if (isatty(fd) && fstat(fd, &st) == 0 && st.st_rdev == device) return true;
    }
    return false;
}

} // namespace

TerminalRole RoleOf(dev_t device, const DeviceTree& tree) {
    if (IsConsole(device, tree)) return TerminalRole::Console;
    if (major(device) == VirtualTerminalMajor && minor(device) <= LastVirtualTerminalMinor)
        return TerminalRole::VirtualTerminal;
    if (IsOwnTerminal(device)) return TerminalRole::OwnTerminal;
    return TerminalRole::None;
}

} // namespace platform::posix
