// Plain-language reasons for a serial port that did not open, on POSIX.
#include "../OpenError.h"

#include "DeviceTree.h"
#include "PermissionAdvice.h"

#include <cstring>
#include <filesystem>
#include <grp.h>
#include <pwd.h>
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
    if (stat(error.device.c_str(), &st) != 0) return "permission denied: " + where;
    posix::DeviceAccess access;
    access.mode = st.st_mode & 07777;
    access.uid = st.st_uid;
    access.gid = st.st_gid;
    if (const struct group* g = getgrgid(st.st_gid)) access.groupName = g->gr_name;
    if (const struct passwd* p = getpwuid(st.st_uid)) access.ownerName = p->pw_name;
    SerialDevice identity;
    posix::IdentifyDevice(posix::SystemDeviceTree(), error.device, identity);
    const std::filesystem::path device = error.device;
    const std::string node = device.parent_path() == "/dev" ? device.filename().string() : "";
    return "permission denied: " + where + ": " + posix::PermissionAdvice(access, identity, node);
}

std::string SystemErrorText(long code) {
    return std::string(std::strerror(static_cast<int>(code))) + " (errno " + std::to_string(code) +
           ")";
}

} // namespace platform::detail
