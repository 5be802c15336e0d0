/*
 * Keeps COM port numbers as symbolic links named comN in a per-user folder, and turns device names
 * into numbers and numbers into paths. UserConfigHome and PortMapDirectory settle the folder, and
 * the functions that edit or list the map go through both, so they work on the same place.
 * ResolveComPort instead takes the configuration home and the link check from its caller, so it
 * touches no file itself. The links themselves are the only stored state; nothing is cached
 * between calls.
 */
#include "PortMap.h"

#include <cctype>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace platform {

std::string PortMapDirectory(const std::string& configHome) {
    return configHome + "/kamplo-ic-test/ports";
}

std::string UserConfigHome() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // A relative value is ignored, as it would make the map depend on the current folder.
    if (xdg && xdg[0] == '/') return xdg;
    const char* home = std::getenv("HOME");
    if (home && home[0]) return std::string(home) + "/.config";
    if (const passwd* pw = getpwuid(getuid())) return std::string(pw->pw_dir) + "/.config";
    return "/tmp/.config";
}

int ComPortNumberOf(const std::string& deviceName) {
    std::string name = deviceName;
    if (name.compare(0, 4, "\\\\.\\") == 0) name = name.substr(4);
    if (name.size() < 4 || name.size() > 13) return -1;
    for (size_t i = 0; i < 3; ++i)
        if (std::toupper(static_cast<unsigned char>(name[i])) != "COM"[i]) return -1;
    long n = 0;
    for (size_t i = 3; i < name.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) return -1;
        n = n * 10 + (name[i] - '0');
        if (n > 0x7FFFFFFF) return -1;
    }
    return static_cast<int>(n);
}

// Port 3 gives the link com3 in the map folder if it exists, else /dev/ttyS2, since COM numbers
// start at 1 and ttyS numbers at 0. The link's own path is returned, not its target.
std::string ResolveComPort(int portNumber, const std::string& configHome,
                           const std::function<bool(const std::string&)>& linkExists) {
    if (portNumber < 1) return {};
    std::string link = PortMapDirectory(configHome) + "/com" + std::to_string(portNumber);
    if (linkExists(link)) return link;
    return "/dev/ttyS" + std::to_string(portNumber - 1);
}

} // namespace platform

// ---- Editing the map ----------------------------------------------------------------------

#include "../ComPortMap.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace platform {
namespace {

// Creates each leading part in turn: for "/home/u/.config" it tries "/home", "/home/u" and then
// the whole path, when find returns npos and ends the loop. Parts that exist already are passed
// over.
bool MakeDirectories(const std::string& path, std::string& error) {
    for (size_t slash = 1; slash != std::string::npos;) {
        slash = path.find('/', slash + 1);
        std::string part = path.substr(0, slash);
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
            error = "cannot create " + part + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

std::string LinkPath(int portNumber) {
    return PortMapDirectory(UserConfigHome()) + "/com" + std::to_string(portNumber);
}

} // namespace

// The device path is stored as given, without a check that it exists, so a port can be mapped
// while its device is unplugged.
bool MapComPort(int portNumber, const std::string& devicePath, std::string& error) {
    if (portNumber < 1) {
        error = "COM port numbers start at 1";
        return false;
    }
    if (!MakeDirectories(PortMapDirectory(UserConfigHome()), error)) return false;
    // A new link under a temporary name, then renamed over the old one: never a moment without.
    const std::string link = LinkPath(portNumber);
    const std::string temporary = link + ".new" + std::to_string(getpid());
    // symlink refuses a name that exists, so a leftover from an earlier process with the same pid
    // has to go first.
    unlink(temporary.c_str());
    if (symlink(devicePath.c_str(), temporary.c_str()) != 0 ||
        rename(temporary.c_str(), link.c_str()) != 0) {
        // The message is built before the unlink below, which could change errno.
        error = "cannot link " + link + ": " + std::strerror(errno);
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

bool UnmapComPort(int portNumber, std::string& error) {
    const std::string link = LinkPath(portNumber);
    // A link that is not there counts as removed, so unmapping twice succeeds.
    if (unlink(link.c_str()) != 0 && errno != ENOENT) {
        error = "cannot remove " + link + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

std::vector<ComPortEntry> ListComPortMap() {
    std::vector<ComPortEntry> entries;
    const std::string dir = PortMapDirectory(UserConfigHome());
    DIR* d = opendir(dir.c_str());
    if (!d) return entries;
    while (dirent* e = readdir(d)) {
        int n = ComPortNumberOf(e->d_name);
        // Only lower-case names count, because LinkPath writes them so and ResolveComPort looks
        // for them so. Temporary names such as "com3.new123" are dropped too, as they are not all
        // digits after "com".
        if (n < 1 || std::string(e->d_name).compare(0, 3, "com") != 0) continue;
        char target[4096];
        ssize_t len = readlink((dir + "/" + e->d_name).c_str(), target, sizeof target - 1);
        // readlink fails on anything but a symbolic link, so ordinary files in the folder are left
        // out.
        if (len < 0) continue;
        entries.push_back({n, std::string(target, static_cast<size_t>(len))});
    }
    closedir(d);
    // readdir gives entries in no particular order.
    std::sort(entries.begin(), entries.end(),
              [](const ComPortEntry& a, const ComPortEntry& b) { return a.number < b.number; });
    return entries;
}

// Lists the by-id names with the device each leads to. A missing folder gives an empty list, and a
// name that can't be resolved is kept with an empty target.
std::vector<SerialDevice> ListSerialDevices() {
    std::vector<SerialDevice> devices;
    const std::string dir = "/dev/serial/by-id";
    DIR* d = opendir(dir.c_str());
    if (!d) return devices;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        const std::string name = dir + "/" + e->d_name;
        char resolved[4096];
        devices.push_back({name, realpath(name.c_str(), resolved) ? resolved : ""});
    }
    closedir(d);
    std::sort(devices.begin(), devices.end(),
              [](const SerialDevice& a, const SerialDevice& b) { return a.name < b.name; });
    return devices;
}

} // namespace platform
