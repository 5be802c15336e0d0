// Where a serial port is: a COM port by number (what the window offers), or a device by the
// path the platform names it with (a tool's --device). It travels as it is from the caller to
// the opener, which alone knows how a COM number becomes a device on this platform.
#pragma once

#include <string>

namespace platform {

struct PortAddress {
    enum class Kind { ComNumber, DevicePath } kind = Kind::ComNumber;
    int number = 0;   // ComNumber: the n of COMn
    std::string path; // DevicePath
    // The system console is refused unless this says someone really means it.
    bool consoleAllowed = false;

    static PortAddress Com(int n) { return {Kind::ComNumber, n, {}, false}; }
    static PortAddress Device(const std::string& devicePath) {
        return {Kind::DevicePath, 0, devicePath, false};
    }
    bool IsCom() const { return kind == Kind::ComNumber; }
    // How the status log names the port: "3" for COM3, the path for a device.
    std::string LogName() const { return IsCom() ? std::to_string(number) : path; }
    // How people name it: "COM3", or the path.
    std::string DisplayName() const { return IsCom() ? "COM" + std::to_string(number) : path; }

    bool operator==(const PortAddress& other) const {
        return kind == other.kind && number == other.number && path == other.path &&
               consoleAllowed == other.consoleAllowed;
    }
    bool operator!=(const PortAddress& other) const { return !(*this == other); }
};

} // namespace platform
