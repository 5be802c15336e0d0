// Plain-language reasons for a serial port that did not open, on POSIX.
#include "../Serial.h"
#include "PortMap.h"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

// Works out which path the name stands for, then words the failure around it. For a COM name the
// message shows both ends, such as "COM3 leads to /dev/ttyUSB0", so the user can see a wrong
// mapping.
std::string ExplainOpenFailure(const std::string& deviceName, OpenFailure failure) {
    std::string path = deviceName, leads;
    const int com = ComPortNumberOf(deviceName);
    if (com >= 0) {
        path = ResolveComPort(com, UserConfigHome(), [](const std::string& link) {
            struct stat st {};
            // lstat looks at the link itself, so one whose device is unplugged still counts as
            // present and the message names its target instead of a ttyS port.
            return lstat(link.c_str(), &st) == 0;
        });
        if (path.empty())
            return "COM" + std::to_string(com) + " is not a port number (they start at 1)";
        char target[4096];
        // Fails when the path is a plain device such as /dev/ttyS2, which is then shown as it is.
        ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
        leads = "COM" + std::to_string(com) + " leads to " +
                (n > 0 ? std::string(target, static_cast<size_t>(n)) : path);
    }
    const std::string where = leads.empty() ? path : leads;
    switch (failure) {
    case OpenFailure::NoSuchDevice:
        return "no such device: " + where +
               " (is the reader plugged in? `kamplo-ic ports` lists the serial devices)";
    case OpenFailure::InUse:
        return "port in use: another program has " + where + " open; close it and try again";
    case OpenFailure::AccessDenied: {
        struct stat st {};
        std::string owner;
        // stat follows the link, so the group is that of the device. If the device or the group's
        // name can't be found, the message goes without the advice to join.
        if (stat(path.c_str(), &st) == 0)
            if (const struct group* g = getgrgid(st.st_gid)) owner = g->gr_name;
        if (owner.empty()) return "permission denied: " + where;
        return "permission denied: " + where + " belongs to the group " + owner +
               "; join it with `sudo usermod -aG " + owner + " $USER` and log in again";
    }
    case OpenFailure::NotASerialPort:
        return "not a serial port: " + where;
    case OpenFailure::None:
        return "no error";
    case OpenFailure::Other:
        break;
    }
    return "the port could not be opened: " + where;
}

} // namespace platform
