// Serial devices as Linux describes them: the ttys in sysfs that have hardware behind them, with
// their driver and USB identity, the stable names udev made for them under /dev/serial/by-id,
// and the COM numbers that lead to them. The tree is a parameter so that a copy of /sys and
// /dev (a test fixture, a machine's snapshot) can be read the same way as the live system.
#pragma once

#include "../ComPortMap.h"
#include "../SerialDevices.h"

#include <string>
#include <vector>

namespace platform::posix {

struct DeviceTree {
    std::string sys = "/sys";
    std::string dev = "/dev";
    bool live = true; // the running system's own tree (udev, ioctl probes and the map apply)
};

// The live tree, or the copy under $KAMPLO_DEVICE_ROOT (its sys/ and dev/) when that is set.
DeviceTree SystemDeviceTree();

// The ttys of the tree that are serial ports: each with its driver and USB identity; links and
// COM numbers are not filled in. Built-in UARTs count only when a UART is there (the port's
// type, from sysfs or TIOCGSERIAL, is not "unknown").
std::vector<SerialDevice> ScanSysfs(const DeviceTree& tree);

// The same through libudev, with the hardware database's names where the device gives none;
// false when libudev can't be used.
bool ScanUdev(std::vector<SerialDevice>& devices);

// True when udev runs on this machine (its database and monitor are worth asking).
bool UdevRunning();

// True when the built-in serial port at devNode has a UART behind it (TIOCGSERIAL's type).
bool HasUart(const std::string& devNode);

// What sysfs tells about one device node (/dev/ttyUSB0); false when it is not a serial tty.
bool IdentifyDevice(const DeviceTree& tree, const std::string& devNode, SerialDevice& device);

// Adds the /dev/serial/by-id names to the devices they lead to.
void AttachStableNames(const DeviceTree& tree, std::vector<SerialDevice>& devices);

// Adds the latency timers of the adapters whose drivers show one in sysfs.
void AttachLatencyTimers(const DeviceTree& tree, std::vector<SerialDevice>& devices);

// The latency timer of one tty ("ttyUSB0"), from its usb-serial port's attribute.
LatencyTimer ReadLatencyTimer(const DeviceTree& tree, const std::string& name);

// Adds the COM numbers: the port map's entries (an entry whose target is not among the devices
// becomes a device of its own, present or not), else COMn -> /dev/ttyS<n-1>. Sorts by device.
void AttachComPorts(const DeviceTree& tree, const std::vector<ComPortEntry>& map,
                    std::vector<SerialDevice>& devices);

} // namespace platform::posix
