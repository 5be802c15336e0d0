// The OS's own text for an error code, and the facts about a device taken when its open failed,
// on POSIX.
#include "../OpenError.h"

#include "DeviceTree.h"
#include "OpenFacts.h"

#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>

namespace platform {

std::string SystemErrorText(long code) {
    return std::string(std::strerror(static_cast<int>(code))) + ", errno " + std::to_string(code);
}

namespace posix {

void TakeAccessFacts(OpenError& error) {
    struct stat st {};
    if (stat(error.device.c_str(), &st) != 0) return;
    error.access.known = true;
    error.access.mode = st.st_mode & 07777;
    error.access.uid = st.st_uid;
    error.access.gid = st.st_gid;
    if (const struct group* g = getgrgid(st.st_gid)) error.access.groupName = g->gr_name;
    if (const struct passwd* p = getpwuid(st.st_uid)) error.access.ownerName = p->pw_name;
    IdentifyDevice(SystemDeviceTree(), error.device, error.identity);
}

} // namespace posix
} // namespace platform
