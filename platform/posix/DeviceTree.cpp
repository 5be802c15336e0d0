// Reading serial devices out of sysfs and /dev, and the COM numbers that lead to them.
#include "DeviceTree.h"
#include "../ParseDecimal.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace platform::posix {
namespace {

namespace fs = std::filesystem;

std::string FirstLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    return line;
}

bool IsUnder(const fs::path& path, const fs::path& root) {
    const std::string p = path.string(), r = root.string();
    return p.size() > r.size() && p.compare(0, r.size(), r) == 0 && p[r.size()] == '/';
}

// The driver that makes the port: the nearest device up the chain with one, passing over the
// serial core's own port devices (bus "serial-base"), which every built-in UART has.
std::string DriverOf(const fs::path& deviceDir, const fs::path& devices) {
    std::error_code failed;
    std::string fallback;
    for (fs::path dir = deviceDir; IsUnder(dir, devices); dir = dir.parent_path()) {
        const fs::path driver = fs::canonical(dir / "driver", failed);
        if (failed) continue;
        std::string name = driver.filename().string();
        if (driver.parent_path().parent_path().filename() != "serial-base") return name;
        if (fallback.empty()) fallback = name;
    }
    return fallback;
}

void ReadUsbIdentity(const fs::path& deviceDir, const fs::path& devices, SerialDevice& device) {
    std::error_code failed;
    for (fs::path dir = deviceDir; IsUnder(dir, devices); dir = dir.parent_path()) {
        if (!fs::exists(dir / "idVendor", failed)) continue;
        device.vendorId = FirstLine(dir / "idVendor");
        device.productId = FirstLine(dir / "idProduct");
        device.manufacturer = FirstLine(dir / "manufacturer");
        device.product = FirstLine(dir / "product");
        device.serialNumber = FirstLine(dir / "serial");
        return;
    }
}

// A tty of the tree as a serial device, or false for a virtual terminal, a console, or a
// built-in port with no UART.
bool ReadTty(const DeviceTree& tree, const std::string& name, SerialDevice& device) {
    std::error_code failed;
    const fs::path entry = fs::path(tree.sys) / "class" / "tty" / name;
    const fs::path deviceDir = fs::canonical(entry / "device", failed);
    if (failed) return false; // no hardware behind it
    const fs::path devices = fs::canonical(fs::path(tree.sys) / "devices", failed);
    if (failed) return false;
    const std::string node = tree.dev + "/" + name;
    if (fs::exists(entry / "type", failed)) {
        // The serial core's ports: type 0 is "unknown", a port the kernel found no UART at.
        if (std::atoi(FirstLine(entry / "type").c_str()) == 0) return false;
    } else if (name.compare(0, 4, "ttyS") == 0 && !(tree.live && HasUart(node))) {
        return false;
    }
    device = SerialDevice{};
    device.device = "/dev/" + name;
    device.driver = DriverOf(deviceDir, devices);
    ReadUsbIdentity(deviceDir, devices, device);
    device.present = fs::exists(node, failed);
    return true;
}

void SortByDevice(std::vector<SerialDevice>& devices) {
    std::sort(devices.begin(), devices.end(),
              [](const SerialDevice& a, const SerialDevice& b) { return a.device < b.device; });
}

// Where a link leads, named as on the live system: a relative target is taken against the
// link's own folder under /dev, whatever tree it was read from.
std::string LinkTarget(const fs::path& link, const std::string& logicalFolder) {
    std::error_code failed;
    const fs::path target = fs::read_symlink(link, failed);
    if (failed) return {};
    if (target.is_absolute()) return target.lexically_normal().string();
    return (fs::path(logicalFolder) / target).lexically_normal().string();
}

} // namespace

DeviceTree SystemDeviceTree() {
    const char* root = std::getenv("KAMPLO_DEVICE_ROOT");
    if (!root || !*root) return {};
    return {std::string(root) + "/sys", std::string(root) + "/dev", false};
}

bool HasUart(const std::string& devNode) {
    // Non-blocking, so that the open does not wait for a carrier; TIOCGSERIAL changes nothing.
    const int fd = open(devNode.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    serial_struct info{};
    const bool known = ioctl(fd, TIOCGSERIAL, &info) == 0 && info.type != PORT_UNKNOWN;
    close(fd);
    return known;
}

std::vector<SerialDevice> ScanSysfs(const DeviceTree& tree) {
    std::vector<SerialDevice> devices;
    std::error_code failed;
    for (const fs::directory_entry& e :
         fs::directory_iterator(fs::path(tree.sys) / "class" / "tty", failed)) {
        SerialDevice device;
        if (ReadTty(tree, e.path().filename().string(), device)) devices.push_back(device);
    }
    SortByDevice(devices);
    return devices;
}

bool IdentifyDevice(const DeviceTree& tree, const std::string& devNode, SerialDevice& device) {
    std::error_code failed;
    fs::path node = devNode;
    if (tree.live) node = fs::canonical(devNode, failed);
    if (failed || node.parent_path() != "/dev") return false;
    return ReadTty(tree, node.filename().string(), device);
}

void AttachStableNames(const DeviceTree& tree, std::vector<SerialDevice>& devices) {
    const std::string logical = "/dev/serial/by-id";
    std::error_code failed;
    for (const fs::directory_entry& e :
         fs::directory_iterator(fs::path(tree.dev) / "serial" / "by-id", failed)) {
        const std::string target = LinkTarget(e.path(), logical);
        for (SerialDevice& d : devices)
            if (d.device == target) d.links.push_back(logical + "/" + e.path().filename().string());
    }
    for (SerialDevice& d : devices)
        std::sort(d.links.begin(), d.links.end());
}

LatencyTimer ReadLatencyTimer(const DeviceTree& tree, const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos) return {};
    // The usb-serial bus names the port; the tty's device link leads to the same attribute
    // where the bus is not listed. Shown as on the live system, whatever tree it was read from.
    const std::string places[] = {"/bus/usb-serial/devices/" + name + "/latency_timer",
                                  "/class/tty/" + name + "/device/latency_timer"};
    std::error_code failed;
    for (const std::string& place : places) {
        const fs::path file = fs::path(tree.sys + place);
        if (!fs::is_regular_file(file, failed)) continue;
        LatencyTimer timer;
        if (!ParseDecimal(FirstLine(file), 0, 255, timer.ms)) return {};
        timer.setting = "/sys" + place;
        return timer;
    }
    return {};
}

void AttachLatencyTimers(const DeviceTree& tree, std::vector<SerialDevice>& devices) {
    for (SerialDevice& d : devices)
        if (d.present && d.device.compare(0, 5, "/dev/") == 0)
            d.latency = ReadLatencyTimer(tree, d.device.substr(5));
}

void AttachComPorts(const DeviceTree& tree, const std::vector<ComPortEntry>& map,
                    std::vector<SerialDevice>& devices) {
    auto leadsTo = [&devices](const std::string& path) -> SerialDevice* {
        for (SerialDevice& d : devices)
            if (d.device == path ||
                std::find(d.links.begin(), d.links.end(), path) != d.links.end())
                return &d;
        return nullptr;
    };
    for (const ComPortEntry& entry : map) {
        // Where the entry leads on the live system (a link of its own to a device node, say);
        // a copied tree's paths mean nothing here.
        std::error_code failed;
        const fs::path resolved = tree.live ? fs::canonical(entry.device, failed) : fs::path();
        const bool there = tree.live && !failed;
        SerialDevice* device = leadsTo(entry.device);
        if (!device && there) device = leadsTo(resolved.string());
        if (!device) {
            SerialDevice other;
            other.device = entry.device;
            if (there && resolved != fs::path(entry.device)) {
                other.links.push_back(entry.device);
                other.device = resolved.string();
            }
            other.present = there;
            // The simulated reader, a virtual null-modem cable.
            if (other.device.compare(0, 9, "/dev/pts/") == 0) other.description = "pseudo-terminal";
            devices.push_back(other);
            device = &devices.back();
        }
        device->comPorts.push_back(entry.number);
    }
    // Unmapped COM numbers lead to the built-in ports: COMn is /dev/ttyS<n-1>.
    for (SerialDevice& d : devices) {
        if (d.device.compare(0, 9, "/dev/ttyS") != 0) continue;
        int index = 0;
        if (!ParseDecimal(std::string_view(d.device).substr(9), 0, 0x7FFFFFFE, index)) continue;
        const int number = index + 1;
        const bool mappedElsewhere = std::any_of(
            map.begin(), map.end(), [number](const ComPortEntry& e) { return e.number == number; });
        if (!mappedElsewhere &&
            std::find(d.comPorts.begin(), d.comPorts.end(), number) == d.comPorts.end())
            d.comPorts.push_back(number);
    }
    for (SerialDevice& d : devices)
        std::sort(d.comPorts.begin(), d.comPorts.end());
    SortByDevice(devices);
}

} // namespace platform::posix
