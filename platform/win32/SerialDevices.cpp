// placeholder, replaced by the SetupAPI listing
#include "../SerialDevices.h"
#include "../Pause.h"
namespace platform {
std::vector<SerialDevice> ListSerialDevices() { return {}; }
std::string DescribeComPort(int portNumber) { return "COM" + std::to_string(portNumber); }
std::string RenumberAdvice(int) { return {}; }
namespace { class Sleep final : public DeviceChanges { public: bool Wait(int ms) override { Pause(static_cast<uint32_t>(ms)); return false; } }; }
std::unique_ptr<DeviceChanges> WatchDeviceChanges() { return std::make_unique<Sleep>(); }
}
