// Windows names its COM ports itself: the map can be read (the ports present) but not edited
// from here.
#include "../ComPortMap.h"

#include <windows.h>

namespace platform {

MapTarget CheckMapTarget(const std::string&) {
    return MapTarget::SerialDevice;
}

bool MapComPort(int, const std::string&, std::string& error) {
    error = "on Windows the system names the COM ports; use a virtual null-modem pair instead";
    return false;
}

bool UnmapComPort(int, std::string& error) {
    error = "on Windows the system names the COM ports";
    return false;
}

std::vector<ComPortEntry> ListComPortMap() {
    std::vector<ComPortEntry> entries;
    for (int n = 1; n <= 255; ++n) {
        char target[512];
        std::string name = "COM" + std::to_string(n);
        if (QueryDosDeviceA(name.c_str(), target, sizeof target) != 0)
            entries.push_back({n, target});
    }
    return entries;
}

ComNumbering WhoNumbersComPorts() {
    return ComNumbering::System;
}

} // namespace platform
