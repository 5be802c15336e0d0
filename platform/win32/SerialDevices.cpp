// The COM ports of a Windows machine: the devices of the Ports class through SetupAPI, with the
// names Device Manager shows, their USB identity and driver; then every COM name the system
// knows without such a device (virtual ports, ports Wine links to a Unix device).
#include "../SerialDevices.h"
#include "../ComPortMap.h"
#include "../Pause.h"

#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <setupapi.h>

namespace platform {
namespace {

// The Ports (COM & LPT) device class.
const GUID PortsClass = {
    0x4d36e978, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};

std::string Narrow(const std::wstring& text) {
    if (text.empty()) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), size,
                        nullptr, nullptr);
    return out;
}

// A registry property of a device as text; for a list (REG_MULTI_SZ), its first entry.
std::wstring Property(HDEVINFO set, SP_DEVINFO_DATA& info, DWORD property) {
    wchar_t buffer[1024] = {};
    DWORD type = 0;
    if (!SetupDiGetDeviceRegistryPropertyW(set, &info, property, &type,
                                           reinterpret_cast<BYTE*>(buffer), sizeof buffer - 2,
                                           nullptr))
        return {};
    return buffer;
}

std::wstring PortNameOf(HDEVINFO set, SP_DEVINFO_DATA& info) {
    HKEY key = SetupDiOpenDevRegKey(set, &info, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (key == INVALID_HANDLE_VALUE) return {};
    wchar_t name[64] = {};
    DWORD size = sizeof name - 2, type = 0;
    const bool ok = RegQueryValueExW(key, L"PortName", nullptr, &type,
                                     reinterpret_cast<BYTE*>(name), &size) == ERROR_SUCCESS &&
                    type == REG_SZ;
    RegCloseKey(key);
    return ok ? name : L"";
}

// The adapter driver's latency timer, kept in the device's own parameters (the key
// SetupDiOpenDevRegKey opens is Enum\<instance>\Device Parameters); none for a driver that keeps
// no such value.
LatencyTimer LatencyTimerOf(HDEVINFO set, SP_DEVINFO_DATA& info, const std::wstring& instance) {
    HKEY key = SetupDiOpenDevRegKey(set, &info, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (key == INVALID_HANDLE_VALUE) return {};
    DWORD value = 0, size = sizeof value, type = 0;
    const bool ok = RegQueryValueExW(key, L"LatencyTimer", nullptr, &type,
                                     reinterpret_cast<BYTE*>(&value), &size) == ERROR_SUCCESS &&
                    type == REG_DWORD && value <= 255;
    RegCloseKey(key);
    if (!ok) return {};
    LatencyTimer timer;
    timer.ms = static_cast<int>(value);
    timer.setting = "HKLM\\SYSTEM\\CurrentControlSet\\Enum\\" + Narrow(instance) +
                    "\\Device Parameters\\LatencyTimer";
    return timer;
}

int ComNumberOf(const std::wstring& name) {
    if (name.size() < 4 || _wcsnicmp(name.c_str(), L"COM", 3) != 0) return -1;
    int n = 0;
    for (size_t i = 3; i < name.size(); ++i) {
        if (!iswdigit(name[i]) || n > 100000) return -1;
        n = n * 10 + (name[i] - L'0');
    }
    return n;
}

// "USB\VID_0403&PID_6001&REV_0600": four hex digits after each tag, lower case as on Linux.
std::string HexAfter(const std::wstring& id, const wchar_t* tag) {
    std::wstring upper = id;
    for (wchar_t& c : upper)
        c = static_cast<wchar_t>(towupper(c));
    const size_t at = upper.find(tag);
    if (at == std::wstring::npos || at + wcslen(tag) + 4 > upper.size()) return {};
    std::string hex = Narrow(upper.substr(at + wcslen(tag), 4));
    for (char& c : hex)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return hex;
}

// A USB device's instance ends in its serial number, unless Windows made one up (with '&').
std::string SerialNumberOf(const std::wstring& instance) {
    if (_wcsnicmp(instance.c_str(), L"USB\\", 4) != 0) return {};
    const size_t last = instance.rfind(L'\\');
    const std::wstring tail = instance.substr(last + 1);
    return tail.find(L'&') == std::wstring::npos ? Narrow(tail) : std::string();
}

void ListPortsClass(std::vector<SerialDevice>& devices) {
    HDEVINFO set = SetupDiGetClassDevsW(&PortsClass, nullptr, nullptr, DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE) return;
    SP_DEVINFO_DATA info{};
    info.cbSize = sizeof info;
    for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &info); ++i) {
        const int number = ComNumberOf(PortNameOf(set, info));
        if (number < 1) continue; // a printer port
        SerialDevice device;
        device.device = "COM" + std::to_string(number);
        device.comPorts = {number};
        device.description = Narrow(Property(set, info, SPDRP_FRIENDLYNAME));
        device.manufacturer = Narrow(Property(set, info, SPDRP_MFG));
        device.driver = Narrow(Property(set, info, SPDRP_SERVICE));
        const std::wstring hardware = Property(set, info, SPDRP_HARDWAREID);
        device.vendorId = HexAfter(hardware, L"VID_");
        device.productId = HexAfter(hardware, L"PID_");
        wchar_t instance[512] = {};
        if (SetupDiGetDeviceInstanceIdW(set, &info, instance, 511, nullptr)) {
            device.serialNumber = SerialNumberOf(instance);
            device.latency = LatencyTimerOf(set, info, instance);
        }
        devices.push_back(device);
    }
    SetupDiDestroyDeviceInfoList(set);
}

class PollingChanges final : public DeviceChanges {
public:
    bool Wait(int timeoutMs) override {
        Pause(static_cast<uint32_t>(timeoutMs));
        return false;
    }
};

} // namespace

std::vector<SerialDevice> ListSerialDevices() {
    std::vector<SerialDevice> devices;
    ListPortsClass(devices);
    for (const ComPortEntry& e : ListComPortMap()) {
        const std::string name = "COM" + std::to_string(e.number);
        if (std::any_of(devices.begin(), devices.end(),
                        [&name](const SerialDevice& d) { return d.device == name; }))
            continue;
        SerialDevice device;
        device.device = name;
        device.comPorts = {e.number};
        device.links = {e.device}; // what the name stands for (\Device\Serial0, a Unix path)
        devices.push_back(device);
    }
    std::sort(devices.begin(), devices.end(), [](const SerialDevice& a, const SerialDevice& b) {
        return a.comPorts.front() < b.comPorts.front();
    });
    return devices;
}

std::string ComPortDevicePath(int) {
    return {};
}

ComPortLead WhereComPortLeads(int portNumber) {
    ComPortLead lead;
    lead.number = portNumber;
    if (portNumber < 1) return lead;
    lead.isPortNumber = true;
    // A port the system does not list may still open (Wine's links, some virtual ports).
    for (const SerialDevice& d : ListSerialDevices()) {
        if (d.comPorts.front() != portNumber) continue;
        lead.present = true;
        lead.device = d;
        break;
    }
    return lead;
}

LatencyTimer LatencyTimerOf(const PortAddress& address) {
    if (!address.IsCom()) return {};
    for (const SerialDevice& d : ListSerialDevices())
        if (d.comPorts.front() == address.number) return d.latency;
    return {};
}

std::unique_ptr<DeviceChanges> WatchDeviceChanges() {
    return std::make_unique<PollingChanges>();
}

} // namespace platform
