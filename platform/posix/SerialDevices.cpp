// The serial devices on Linux: udev's view when udev runs, else sysfs read directly (machines
// without udev, containers); then the stable names and the COM numbers of the port map.
#include "../SerialDevices.h"
#include "../Pause.h"
#include "ComPortNames.h"
#include "DeviceTree.h"
#include "Holders.h"
#include "TerminalRoles.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <libudev.h>
#include <poll.h>
#include <sys/stat.h>

namespace platform {
namespace {

// Who holds a device is found by reading every process's open files: only `ports` shows it, so
// only the full listing pays for it.
enum class Holders { Named, NotLookedFor };

std::vector<SerialDevice> ScanTree(const posix::DeviceTree& tree, Holders holders) {
    std::vector<SerialDevice> devices;
    if (!(tree.live && posix::UdevRunning() && posix::ScanUdev(devices)))
        devices = posix::ScanSysfs(tree);
    posix::AttachStableNames(tree, devices);
    posix::AttachComPorts(tree, ListComPortMap(), devices);
    posix::AttachLatencyTimers(tree, devices);
    // What only the running system can tell: which port is its console, and who holds one.
    if (tree.live) {
        for (SerialDevice& d : devices) {
            struct stat st {};
            if (!d.present || stat(d.device.c_str(), &st) != 0) continue;
            d.console = posix::RoleOf(st.st_rdev, tree) == TerminalRole::Console;
            if (holders == Holders::NotLookedFor) continue;
            if (const auto others = posix::OtherHolders(d.device); !others.empty())
                d.heldBy =
                    others.front().name + " (PID " + std::to_string(others.front().pid) + ")";
        }
    }
    return devices;
}

// Woken by udev's own events when udev runs; otherwise a plain wait, and the watcher looks.
class UdevChanges final : public DeviceChanges {
public:
    UdevChanges() {
        if (!posix::UdevRunning()) return;
        context_ = udev_new();
        if (context_) monitor_ = udev_monitor_new_from_netlink(context_, "udev");
        if (!monitor_ ||
            udev_monitor_filter_add_match_subsystem_devtype(monitor_, "tty", nullptr) < 0 ||
            udev_monitor_enable_receiving(monitor_) < 0)
            Release();
    }
    ~UdevChanges() override { Release(); }

    bool Wait(int timeoutMs) override {
        if (!monitor_) {
            Pause(static_cast<uint32_t>(timeoutMs));
            return false;
        }
        pollfd p{udev_monitor_get_fd(monitor_), POLLIN, 0};
        if (poll(&p, 1, timeoutMs) <= 0) return false;
        while (udev_device* event = udev_monitor_receive_device(monitor_))
            udev_device_unref(event);
        return true;
    }

private:
    void Release() {
        if (monitor_) udev_monitor_unref(monitor_);
        if (context_) udev_unref(context_);
        monitor_ = nullptr;
        context_ = nullptr;
    }
    udev* context_ = nullptr;
    udev_monitor* monitor_ = nullptr;
};

} // namespace

std::vector<SerialDevice> ListSerialDevices() {
    return ScanTree(posix::SystemDeviceTree(), Holders::Named);
}

std::string ComPortDevicePath(int portNumber) {
    std::string where = posix::ResolveComPort(portNumber);
    if (where.empty()) return where;
    for (const ComPortEntry& e : ListComPortMap())
        if (e.number == portNumber) where = e.device;
    return where;
}

ComPortLead WhereComPortLeads(int portNumber) {
    ComPortLead lead;
    lead.number = portNumber;
    lead.where = ComPortDevicePath(portNumber);
    if (lead.where.empty()) return lead;
    lead.isPortNumber = true;
    for (const SerialDevice& d : ScanTree(posix::SystemDeviceTree(), Holders::NotLookedFor)) {
        if (std::find(d.comPorts.begin(), d.comPorts.end(), portNumber) == d.comPorts.end())
            continue;
        lead.present = d.present;
        if (d.present) lead.device = d;
        break;
    }
    return lead;
}

LatencyTimer LatencyTimerOf(const PortAddress& address) {
    const std::string path = address.IsCom() ? ComPortDevicePath(address.number) : address.path;
    if (path.empty()) return {};
    // A stable name or a port-map link leads to the node whose name sysfs knows.
    const posix::DeviceTree tree = posix::SystemDeviceTree();
    std::string node = path;
    if (tree.live) {
        char resolved[PATH_MAX];
        if (!realpath(path.c_str(), resolved)) return {};
        node = resolved;
    }
    if (node.compare(0, 5, "/dev/") != 0) return {};
    return posix::ReadLatencyTimer(tree, node.substr(5));
}

std::unique_ptr<DeviceChanges> WatchDeviceChanges() {
    return std::make_unique<UdevChanges>();
}

} // namespace platform
