// How a serial device is named for people, the same on every platform.
#include "SerialDevices.h"

namespace platform {

std::string IdentityText(const SerialDevice& device) {
    if (!device.product.empty()) {
        if (device.manufacturer.empty() ||
            device.product.compare(0, device.manufacturer.size(), device.manufacturer) == 0)
            return device.product;
        return device.manufacturer + " " + device.product;
    }
    if (!device.description.empty()) return device.description;
    if (!device.manufacturer.empty()) return device.manufacturer;
    return {};
}

} // namespace platform
