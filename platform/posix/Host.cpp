// The host name on POSIX: gethostname, cut at its first dot (the machine, not its domain).
#include "../Host.h"

#include <unistd.h>

namespace platform {

std::string HostName() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "unknown";
    const std::string host = name;
    return host.substr(0, host.find('.'));
}

} // namespace platform
