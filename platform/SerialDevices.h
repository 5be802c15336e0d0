// The serial devices on this machine, with what identifies them (driver, USB identity, the
// system's own name for them) and the COM numbers that lead to each.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "PortAddress.h"

namespace platform {

// A USB-serial adapter's latency timer, where its driver shows one: how long the adapter holds
// a partial packet before it sends it to the host (16 ms unless set, so the last bytes of each
// reply can wait that long), and where the system keeps the setting.
struct LatencyTimer {
    int ms = -1;         // -1: the driver shows none
    std::string setting; // /sys/bus/usb-serial/devices/ttyUSB0/latency_timer, a registry key
};

struct SerialDevice {
    std::string device;             // /dev/ttyUSB0, COM3
    std::vector<std::string> links; // stable names leading to it (/dev/serial/by-id/...)
    std::string description;        // the system's name for it ("USB Serial Port (COM3)")
    std::string driver;             // ftdi_sio, cdc_acm, serial
    std::string vendorId;           // USB vendor and product, four hex digits each
    std::string productId;
    std::string manufacturer;
    std::string product;
    std::string serialNumber;
    bool present = true;       // false for a COM port whose device is not there
    std::vector<int> comPorts; // the COM numbers that open it
    bool console = false;      // the system's active console (opened only when forced)
    std::string heldBy;        // the program that has it open now, "picocom (PID 4242)"
    LatencyTimer latency;
};

// Every serial device present, and every COM port the port map leads to a device that is not
// there (present false); sorted by device.
std::vector<SerialDevice> ListSerialDevices();

// What COM port n opens as this program resolves it (the port map's entry, the default device),
// from the port map alone: no device listing, no look at who holds what, so that a run's record
// and a stop's clean-up never wait on a scan of the system. Empty where the system itself names
// the ports (Windows) and below 1.
std::string ComPortDevicePath(int portNumber);

// Where COM port n leads and whether a device is there.
struct ComPortLead {
    int number = 0;
    bool isPortNumber = false; // false below 1
    // What the number opens as this program resolves it (the port map's entry, the default
    // device); empty where the system itself names the ports (Windows).
    std::string where;
    bool present = false; // a device the system lists is there
    SerialDevice device;  // when present; who holds it is not looked for (ListSerialDevices is)
};
ComPortLead WhereComPortLeads(int portNumber);

// The latency timer of the device an address opens (a COM number as ComPortDevicePath resolves
// it, a device path), read without opening it.
LatencyTimer LatencyTimerOf(const PortAddress& address);

// What a device calls itself: "FTDI FT232R USB UART", "USB Serial Port (COM3)"; empty when it
// names nothing (its USB identity and driver may still be known).
std::string IdentityText(const SerialDevice& device);

// Wakes a watcher when serial devices may have come or gone: Wait returns true early when the
// system said so, false after timeoutMs otherwise (the watcher then looks again all the same).
class DeviceChanges {
public:
    virtual ~DeviceChanges() = default;
    virtual bool Wait(int timeoutMs) = 0;
};
std::unique_ptr<DeviceChanges> WatchDeviceChanges();

} // namespace platform
