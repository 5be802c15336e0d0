// Plain-language reasons for a serial port that did not open, on POSIX.
#include "../OpenError.h"

#include <cstring>
#include <grp.h>
#include <sys/stat.h>

namespace platform::detail {

std::string WhereItLed(const PortAddress& address, const OpenError& error) {
    if (!address.IsCom()) return error.device;
    if (!error.via.empty())
        return address.DisplayName() + " (" + error.device + ", through " + error.via + ")";
    return address.DisplayName() + " (" + error.device + ")";
}

std::string ExplainActionableFailure(const OpenError& error, const std::string& where) {
    if (error.kind == OpenFailure::NoSuchDevice)
        return "no such device: " + where +
               " (is the reader plugged in? `kamplo-ic ports` lists the serial devices)";
    if (error.kind == OpenFailure::InUse && !error.holder.empty())
        return "port in use: " + where + " is in use by " + error.holder +
               "; close it there and try again";
    if (error.kind == OpenFailure::InUse)
        return "port in use: another program has " + where + " open; close it and try again";
    struct stat st {};
    std::string owner;
    if (stat(error.device.c_str(), &st) == 0)
        if (const struct group* g = getgrgid(st.st_gid)) owner = g->gr_name;
    if (owner.empty()) return "permission denied: " + where;
    return "permission denied: " + where + " belongs to the group " + owner +
           "; join it with `sudo usermod -aG " + owner + " $USER` and log in again";
}

std::string SystemErrorText(long code) {
    return std::string(std::strerror(static_cast<int>(code))) + " (errno " + std::to_string(code) +
           ")";
}

} // namespace platform::detail
