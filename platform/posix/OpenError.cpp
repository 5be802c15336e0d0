// Plain-language reasons for a serial port that did not open, on POSIX.
#include "../OpenError.h"

#include <cstring>
#include <grp.h>
#include <sys/stat.h>

namespace platform {

std::string ExplainOpenFailure(const PortAddress& address, const OpenError& error) {
    if (address.IsCom() && address.number < 1)
        return "COM" + std::to_string(address.number) + " is not a port number (they start at 1)";
    // "COM3 (/dev/ttyUSB0)" or "/dev/ttyUSB0": the name the user gave, then where it led.
    std::string where =
        address.IsCom() ? address.DisplayName() + " (" + error.device + ")" : error.device;
    if (!error.via.empty())
        where = address.DisplayName() + " (" + error.device + ", through " + error.via + ")";
    switch (error.kind) {
    case OpenFailure::NoSuchDevice:
        return "no such device: " + where +
               " (is the reader plugged in? `kamplo-ic ports` lists the serial devices)";
    case OpenFailure::InUse:
        return "port in use: another program has " + where + " open; close it and try again";
    case OpenFailure::AccessDenied: {
        struct stat st {};
        std::string owner;
        if (stat(error.device.c_str(), &st) == 0)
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
    std::string text = "the port could not be opened: " + where;
    if (error.osCode != 0)
        text += ": " + std::string(std::strerror(static_cast<int>(error.osCode))) + " (errno " +
                std::to_string(error.osCode) + ")";
    return text;
}

} // namespace platform
