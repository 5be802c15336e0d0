// The COM port map on POSIX: which device each COM number leads to, and its editing. An entry
// is a symlink named comN in the map's folder; a missing entry leads to the built-in port.
#include "../ComPortMap.h"
#include "../ConfigHome.h"
#include "../ParseDecimal.h"
#include "ComPortNames.h"
#include "Files.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace posix {

std::string PortMapDirectory(const std::string& configHome) {
    return configHome + "/kamplo-ic-test/ports";
}

int ComPortNumberOf(const std::string& fileName) {
    if (fileName.size() < 4 || fileName.size() > 13) return -1;
    for (size_t i = 0; i < 3; ++i)
        if (std::tolower(static_cast<unsigned char>(fileName[i])) != "com"[i]) return -1;
    int n = 0;
    if (!ParseDecimal(std::string_view(fileName).substr(3), 0, 0x7FFFFFFF, n)) return -1;
    return n;
}

std::string ResolveComPort(int portNumber, const std::string& configHome,
                           const std::function<bool(const std::string&)>& linkExists) {
    if (portNumber < 0) return {};
    std::string link = PortMapDirectory(configHome) + "/com" + std::to_string(portNumber);
    if (linkExists(link)) return link;
    // COM0 has no built-in port: only the port map can say where it leads.
    if (portNumber == 0) return {};
    return "/dev/ttyS" + std::to_string(portNumber - 1);
}

std::string ResolveComPort(int portNumber) {
    return ResolveComPort(portNumber, UserConfigHome(), [](const std::string& link) {
        struct stat st {};
        // A map folder that is not a folder is a broken map, not an empty one: the entry's
        // path is kept, so that opening it says what is wrong instead of opening ttyS<n-1>.
        return lstat(link.c_str(), &st) == 0 || errno == ENOTDIR;
    });
}

} // namespace posix

namespace {

std::string MapDirectory() {
    return posix::PortMapDirectory(UserConfigHome());
}

std::string LinkPath(int portNumber) {
    return MapDirectory() + "/com" + std::to_string(portNumber);
}

} // namespace

MapTarget CheckMapTarget(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return MapTarget::Missing;
    return S_ISCHR(st.st_mode) ? MapTarget::SerialDevice : MapTarget::NotSerialDevice;
}

bool MapComPort(int portNumber, const std::string& devicePath, std::string& error) {
    if (portNumber < 1) {
        error = "COM port numbers start at 1";
        return false;
    }
    if (!MakeDirectories(MapDirectory(), &error)) return false;
    // A new link under a temporary name, then renamed over the old one: never a moment without.
    const std::string link = LinkPath(portNumber);
    const std::string temporary = link + ".new" + std::to_string(getpid());
    unlink(temporary.c_str());
    if (symlink(devicePath.c_str(), temporary.c_str()) != 0 ||
        rename(temporary.c_str(), link.c_str()) != 0) {
        error = "cannot link " + link + ": " + std::strerror(errno);
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

bool UnmapComPort(int portNumber, std::string& error) {
    const std::string link = LinkPath(portNumber);
    if (unlink(link.c_str()) != 0 && errno != ENOENT) {
        error = "cannot remove " + link + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

std::vector<ComPortEntry> ListComPortMap() {
    std::vector<ComPortEntry> entries;
    const std::string dir = MapDirectory();
    DIR* d = opendir(dir.c_str());
    if (!d) return entries;
    while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        int n = posix::ComPortNumberOf(name);
        if (n < 1 || name.compare(0, 3, "com") != 0) continue;
        const std::string target = posix::ReadLink(dir + "/" + name);
        if (target.empty()) continue;
        entries.push_back({n, target});
    }
    closedir(d);
    std::sort(entries.begin(), entries.end(),
              [](const ComPortEntry& a, const ComPortEntry& b) { return a.number < b.number; });
    return entries;
}

ComNumbering WhoNumbersComPorts() {
    return ComNumbering::PortMap;
}

} // namespace platform
