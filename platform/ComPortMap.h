// Where COM port numbers point. On POSIX a per-user map of links decides which device COMn
// opens; on Windows the system names the ports, and the map can't be changed from here.
#pragma once

#include <string>
#include <vector>

namespace platform {

struct ComPortEntry {
    int number;
    std::string device; // where COMn leads
};

// What `path` is as a COM port's device: there and a serial device (on POSIX, a character
// device), missing, or something else. Where the system numbers the ports (Windows) there is
// nothing to check, and MapComPort says why.
enum class MapTarget { SerialDevice, Missing, NotSerialDevice };
MapTarget CheckMapTarget(const std::string& path);

// Makes COM port n open `devicePath`, replacing an earlier entry for n.
bool MapComPort(int portNumber, const std::string& devicePath, std::string& error);
// Removes the entry for n; true when there is none afterwards.
bool UnmapComPort(int portNumber, std::string& error);
// The entries of the map, by number.
std::vector<ComPortEntry> ListComPortMap();

// Who gives a device its COM number here: this program's map (POSIX) or the system's device
// manager (Windows).
enum class ComNumbering { PortMap, System };
ComNumbering WhoNumbersComPorts();

} // namespace platform
