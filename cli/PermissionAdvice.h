// What to do about a serial device this user may not open, from the device's owner, group and
// mode: join a group that can read and write it, or, where only root can, the udev rule that
// lets the dialout group in, built from the device's own USB identity.
#pragma once

#include "platform/OpenError.h"

#include <string>

namespace cli {

using platform::DeviceAccess;
using platform::SerialDevice;

// The sentence after "permission denied: <where>". `identity` is the device as sysfs tells it
// (USB vendor and product, when it has them); `node` its name when it is directly under /dev
// ("ttyUSB0"), else empty.
std::string PermissionAdvice(const DeviceAccess& access, const SerialDevice& identity,
                             const std::string& node);

} // namespace cli
