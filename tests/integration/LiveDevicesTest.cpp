// This machine's own serial devices, read out of its live sysfs and through udev.
#include "platform/posix/DeviceTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

using platform::SerialDevice;
using platform::posix::DeviceTree;

namespace {

const SerialDevice* Find(const std::vector<SerialDevice>& devices, const std::string& device) {
    auto it = std::find_if(devices.begin(), devices.end(),
                           [&device](const SerialDevice& d) { return d.device == device; });
    return it == devices.end() ? nullptr : &*it;
}

// This machine's own devices, read both ways: the built-in port the kernel found a UART at is
// listed, and udev's enumeration sees what sysfs shows.
TEST(DeviceTree, ThisMachinesPortsAreListedAlikeByUdevAndSysfs) {
    const DeviceTree live;
    const auto sysfs = platform::posix::ScanSysfs(live);
    std::ifstream type("/sys/class/tty/ttyS0/type");
    int uart = 0;
    if (type >> uart && uart != 0) {
        EXPECT_NE(Find(sysfs, "/dev/ttyS0"), nullptr);
    }
    std::vector<SerialDevice> udev;
    ASSERT_TRUE(platform::posix::ScanUdev(udev));
    ASSERT_EQ(udev.size(), sysfs.size());
    for (const SerialDevice& d : sysfs) {
        const SerialDevice* u = Find(udev, d.device);
        ASSERT_NE(u, nullptr) << d.device;
        EXPECT_EQ(u->driver, d.driver) << d.device;
        EXPECT_EQ(u->vendorId + ":" + u->productId, d.vendorId + ":" + d.productId) << d.device;
        EXPECT_EQ(u->serialNumber, d.serialNumber) << d.device;
    }
}

} // namespace
