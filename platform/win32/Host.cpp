// The host name on Windows: the computer's DNS host name (its NetBIOS name before that).
#include "../Host.h"

#include <windows.h>

namespace platform {

std::string HostName() {
    char name[256] = {};
    DWORD size = sizeof name;
    if (GetComputerNameExA(ComputerNameDnsHostname, name, &size) && name[0]) return name;
    size = sizeof name;
    if (GetComputerNameA(name, &size) && name[0]) return name;
    return "unknown";
}

} // namespace platform
