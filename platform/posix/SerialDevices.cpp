// The serial devices present on Linux: the stable names udev gives them under /dev/serial/by-id.
#include "../SerialDevices.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <dirent.h>

namespace platform {

std::vector<SerialDevice> ListSerialDevices() {
    std::vector<SerialDevice> devices;
    const std::string dir = "/dev/serial/by-id";
    DIR* d = opendir(dir.c_str());
    if (!d) return devices;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        const std::string name = dir + "/" + e->d_name;
        char resolved[PATH_MAX];
        devices.push_back({name, realpath(name.c_str(), resolved) ? resolved : ""});
    }
    closedir(d);
    std::sort(devices.begin(), devices.end(),
              [](const SerialDevice& a, const SerialDevice& b) { return a.name < b.name; });
    return devices;
}

} // namespace platform
