// Serial devices through libudev: the same ttys as sysfs shows, plus the names udev's hardware
// database gives a USB device that carries no strings of its own.
#include "DeviceTree.h"

#include <libudev.h>
#include <memory>
#include <unistd.h>

namespace platform::posix {
namespace {

// One deleter with an overload per libudev type, so UdevPtr works for all three and each early
// return drops its references.
struct UdevFree {
    void operator()(udev* u) const { udev_unref(u); }
    void operator()(udev_enumerate* e) const { udev_enumerate_unref(e); }
    void operator()(udev_device* d) const { udev_device_unref(d); }
};
template <typename T> using UdevPtr = std::unique_ptr<T, UdevFree>;

// libudev answers null for an attribute or property that is absent, and building a std::string
// from null is undefined.
std::string Text(const char* value) {
    return value ? value : "";
}

// Walks up from the tty to the nearest parent with a driver outside the serial-base subsystem.
// Parents with drivers port and ctrl in serial-base, then serial above them, give serial. The
// parents belong to the child device, so they are not unreferenced here.
std::string DriverOf(udev_device* tty) {
    std::string fallback;
    for (udev_device* p = udev_device_get_parent(tty); p; p = udev_device_get_parent(p)) {
        std::string driver = Text(udev_device_get_driver(p));
        if (driver.empty()) continue;
        if (Text(udev_device_get_subsystem(p)) != "serial-base") return driver;
        // The nearest serial-base driver is kept, and returned only if nothing better sits above
        // it.
        if (fallback.empty()) fallback = driver;
    }
    return fallback;
}

} // namespace

bool UdevRunning() {
    return access("/run/udev/control", F_OK) == 0;
}

// On false the caller's list is untouched; on true it has been replaced, possibly by an empty one.
bool ScanUdev(std::vector<SerialDevice>& devices) {
    UdevPtr<udev> context(udev_new());
    if (!context) return false;
    UdevPtr<udev_enumerate> listing(udev_enumerate_new(context.get()));
    if (!listing || udev_enumerate_add_match_subsystem(listing.get(), "tty") < 0 ||
        udev_enumerate_scan_devices(listing.get()) < 0)
        return false;
    devices.clear();
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(listing.get())) {
        // Null when the device vanished between the scan and this call.
        UdevPtr<udev_device> tty(
            udev_device_new_from_syspath(context.get(), udev_list_entry_get_name(entry)));
        if (!tty || !udev_device_get_parent(tty.get())) continue; // virtual: no hardware
        const std::string name = Text(udev_device_get_sysname(tty.get()));
        const char* type = udev_device_get_sysattr_value(tty.get(), "type");
        const std::string node = "/dev/" + name;
        // A type attribute decides alone: 0 drops the port. Without one, only ttyS names are
        // probed, so ttyUSB0 stays in.
        if (type ? std::string(type) == "0" : name.compare(0, 4, "ttyS") == 0 && !HasUart(node))
            continue;
        SerialDevice device;
        device.device = node;
        device.driver = DriverOf(tty.get());
        // Also borrowed from the tty. A port that is not on USB leaves these fields empty.
        if (udev_device* usb =
                udev_device_get_parent_with_subsystem_devtype(tty.get(), "usb", "usb_device")) {
            device.vendorId = Text(udev_device_get_sysattr_value(usb, "idVendor"));
            device.productId = Text(udev_device_get_sysattr_value(usb, "idProduct"));
            device.manufacturer = Text(udev_device_get_sysattr_value(usb, "manufacturer"));
            device.product = Text(udev_device_get_sysattr_value(usb, "product"));
            device.serialNumber = Text(udev_device_get_sysattr_value(usb, "serial"));
        }
        // The database names are properties of the tty, and they never replace a string the device
        // supplied.
        if (device.manufacturer.empty())
            device.manufacturer =
                Text(udev_device_get_property_value(tty.get(), "ID_VENDOR_FROM_DATABASE"));
        if (device.product.empty())
            device.product =
                Text(udev_device_get_property_value(tty.get(), "ID_MODEL_FROM_DATABASE"));
        // A tty that has no node under /dev is still listed, marked as not present.
        device.present = access(node.c_str(), F_OK) == 0;
        devices.push_back(device);
    }
    return true;
}

} // namespace platform::posix
