// Serial devices read out of a copy of sysfs and /dev (tests/fixtures/devices: a built-in UART,
// a ttyS with no UART, an FTDI adapter, a CDC-ACM device, virtual terminals).
#include "platform/posix/DeviceTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

using platform::ComPortEntry;
using platform::SerialDevice;
using platform::posix::DeviceTree;

namespace {

// Every test reads this one description of the copied trees. KAMPLO_FIXTURES has to be a string
// literal, since it is joined to the paths at compile time. The scan still reports names such as
// /dev/ttyS0, not paths inside the fixture, so the tests spell devices as a real system would.
const DeviceTree Fixture{KAMPLO_FIXTURES "/devices/sys", KAMPLO_FIXTURES "/devices/dev", false};
const std::string FtdiById = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";

// Points into the caller's vector, so the result holds only until that vector changes or goes
// away. Null when no entry has that name; a test that dereferences it unchecked counts on the
// fixture holding the device.
const SerialDevice* Find(const std::vector<SerialDevice>& devices, const std::string& device) {
    auto it = std::find_if(devices.begin(), devices.end(),
                           [&device](const SerialDevice& d) { return d.device == device; });
    return it == devices.end() ? nullptr : &*it;
}

TEST(DeviceTree, OnlyTtysWithHardwareBehindThemAreSerialPorts) {
    // Compared as a whole, so the order counts too: by path, ttyACM0 before ttyS0 before ttyUSB0.
    std::vector<std::string> listed;
    for (const SerialDevice& d : platform::posix::ScanSysfs(Fixture))
        listed.push_back(d.device);
    // ttyS1 has no UART (type 0); tty0, console and ptmx are virtual.
    EXPECT_EQ(listed, (std::vector<std::string>{"/dev/ttyACM0", "/dev/ttyS0", "/dev/ttyUSB0"}));
}

TEST(DeviceTree, EachDeviceComesWithItsDriverAndUsbIdentity) {
    // `product` is the USB product number, `name` the product text. The numbers are compared as
    // text, so the leading zeros of "0043" must survive. Empty strings are expectations as well:
    // the built-in port has no USB identity, and the CDC-ACM device gives no product text.
    struct Case {
        std::string device, driver, vendor, product, manufacturer, name, serial;
    } cases[] = {
        // The serial core's own port device is passed over for the driver that made the port.
        {"/dev/ttyS0", "serial", "", "", "", "", ""},
        {"/dev/ttyUSB0", "ftdi_sio", "0403", "6001", "FTDI", "FT232R USB UART", "A50285BI"},
        {"/dev/ttyACM0", "cdc_acm", "2341", "0043", "Arduino (www.arduino.cc)", "",
         "85736323838351F0A1B2"},
    };
    const auto devices = platform::posix::ScanSysfs(Fixture);
    for (const Case& c : cases) {
        const SerialDevice* d = Find(devices, c.device);
        // ASSERT rather than EXPECT, because the lines below dereference `d`.
        ASSERT_NE(d, nullptr) << c.device;
        EXPECT_EQ(d->driver, c.driver) << c.device;
        EXPECT_EQ(d->vendorId, c.vendor) << c.device;
        EXPECT_EQ(d->productId, c.product) << c.device;
        EXPECT_EQ(d->manufacturer, c.manufacturer) << c.device;
        EXPECT_EQ(d->product, c.name) << c.device;
        EXPECT_EQ(d->serialNumber, c.serial) << c.device;
        EXPECT_TRUE(d->present) << c.device;
    }
    SerialDevice one;
    ASSERT_TRUE(platform::posix::IdentifyDevice(Fixture, "/dev/ttyUSB0", one));
    EXPECT_EQ(one.productId, "6001");
    // The single lookup must refuse what the scan leaves out. Only the result is checked here, as
    // `one` was already filled by the lookup before.
    EXPECT_FALSE(platform::posix::IdentifyDevice(Fixture, "/dev/ttyS1", one));
    EXPECT_EQ(platform::IdentityText(*Find(devices, "/dev/ttyUSB0")), "FTDI FT232R USB UART");
}

TEST(DeviceTree, StableNamesLeadToTheirDevices) {
    auto devices = platform::posix::ScanSysfs(Fixture);
    platform::posix::AttachStableNames(Fixture, devices);
    EXPECT_EQ(Find(devices, "/dev/ttyUSB0")->links, std::vector<std::string>{FtdiById});
    ASSERT_EQ(Find(devices, "/dev/ttyACM0")->links.size(), 1u);
    EXPECT_TRUE(Find(devices, "/dev/ttyS0")->links.empty());
}

// COMn leads through the port map, else to /dev/ttyS<n-1>; a map entry whose device is not
// there is listed as missing.
TEST(DeviceTree, ComNumbersFollowThePortMapElseTheBuiltInPorts) {
    // `expected` names just the devices a case is about; the others go unchecked. An empty list
    // means the device must have no number. With COM2 mapped to ttyS0, COM1 still falls back to
    // ttyS0 (n-1 = 0), hence {1, 2}; with COM1 mapped to ttyUSB0 the fallback is not used and
    // ttyS0 has none.
    struct Case {
        const char* what;
        std::vector<ComPortEntry> map;
        std::vector<std::pair<std::string, std::vector<int>>> expected; // device -> COM numbers
    } cases[] = {
        {"no map", {}, {{"/dev/ttyS0", {1}}, {"/dev/ttyUSB0", {}}, {"/dev/ttyACM0", {}}}},
        {"a stable name", {{3, FtdiById}}, {{"/dev/ttyUSB0", {3}}, {"/dev/ttyS0", {1}}}},
        {"the device node", {{4, "/dev/ttyACM0"}}, {{"/dev/ttyACM0", {4}}}},
        {"COM1 mapped away from ttyS0",
         {{1, "/dev/ttyUSB0"}},
         {{"/dev/ttyS0", {}}, {"/dev/ttyUSB0", {1}}}},
        {"two numbers, one device", {{2, "/dev/ttyS0"}}, {{"/dev/ttyS0", {1, 2}}}},
        {"a device that is not there",
         {{7, "/dev/serial/by-id/usb-gone-if00"}},
         {{"/dev/serial/by-id/usb-gone-if00", {7}}}},
    };
    for (const Case& c : cases) {
        // Scanned afresh for each case, because attaching ports changes the list in place and may
        // add an entry.
        auto devices = platform::posix::ScanSysfs(Fixture);
        platform::posix::AttachStableNames(Fixture, devices);
        platform::posix::AttachComPorts(Fixture, c.map, devices);
        for (const auto& [device, numbers] : c.expected) {
            const SerialDevice* d = Find(devices, device);
            ASSERT_NE(d, nullptr) << c.what << ": " << device;
            EXPECT_EQ(d->comPorts, numbers) << c.what << ": " << device;
        }
        // An entry added for a missing device must go in its sorted place, not at the end:
        // /dev/serial/... comes before /dev/ttyACM0.
        EXPECT_TRUE(std::is_sorted(
            devices.begin(), devices.end(),
            [](const SerialDevice& a, const SerialDevice& b) { return a.device < b.device; }))
            << c.what;
    }
    auto devices = platform::posix::ScanSysfs(Fixture);
    platform::posix::AttachComPorts(Fixture, {{7, "/dev/serial/by-id/usb-gone-if00"}}, devices);
    EXPECT_FALSE(Find(devices, "/dev/serial/by-id/usb-gone-if00")->present);
}

// An adapter's latency timer is read where its driver shows it (the usb-serial port's
// attribute, reached by the bus or by the tty's device link) and named as on the live system;
// a device without one, or with a value that is no number of milliseconds, has none.
TEST(DeviceTree, AnAdaptersLatencyTimerIsReadWhereItsDriverShowsIt) {
    namespace fs = std::filesystem;
    const std::string port = "devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/ttyUSB0";
    struct Case {
        const char* what;
        const char* value; // written to the port's latency_timer; null: no such attribute
        bool busLink;      // /sys/bus/usb-serial/devices/ttyUSB0 leads to the port
        int ms;
        std::string setting;
    } cases[] = {
        {"no attribute", nullptr, false, -1, ""},
        {"by the tty's device link", "16\n", false, 16,
         "/sys/class/tty/ttyUSB0/device/latency_timer"},
        {"by the bus", "1\n", true, 1, "/sys/bus/usb-serial/devices/ttyUSB0/latency_timer"},
        {"not a number", "sixteen\n", true, -1, ""},
        {"out of range", "300\n", false, -1, ""},
    };
    for (const Case& c : cases) {
        const fs::path root = fs::path(testing::TempDir()) / "latency-tree";
        fs::remove_all(root);
        fs::copy(KAMPLO_FIXTURES "/devices", root,
                 fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        if (c.value) std::ofstream(root / "sys" / port / "latency_timer") << c.value;
        if (c.busLink) {
            fs::create_directories(root / "sys/bus/usb-serial/devices");
            fs::create_directory_symlink("../../../" + port,
                                         root / "sys/bus/usb-serial/devices/ttyUSB0");
        }
        const DeviceTree tree{(root / "sys").string(), (root / "dev").string(), false};
        auto devices = platform::posix::ScanSysfs(tree);
        platform::posix::AttachLatencyTimers(tree, devices);
        const SerialDevice* adapter = Find(devices, "/dev/ttyUSB0");
        ASSERT_NE(adapter, nullptr) << c.what;
        EXPECT_EQ(adapter->latency.ms, c.ms) << c.what;
        EXPECT_EQ(adapter->latency.setting, c.setting) << c.what;
        EXPECT_EQ(Find(devices, "/dev/ttyACM0")->latency.ms, -1) << c.what << ": a CDC-ACM device";
        fs::remove_all(root);
    }
}

} // namespace
