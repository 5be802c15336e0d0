// The serial devices present on this machine, under the names people can recognise.
#pragma once

#include <string>
#include <vector>

namespace platform {

struct SerialDevice {
    std::string name;   // a stable name (/dev/serial/by-id/..., COM3)
    std::string target; // the device it stands for
};

// Sorted by name; empty where the system has nothing to list.
std::vector<SerialDevice> ListSerialDevices();

} // namespace platform
