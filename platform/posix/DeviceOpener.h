// The POSIX opener of serial devices, made with the look for other holders it uses and the
// driver requests its low-latency flag goes through, so a test can see when an open looks and
// what it asks of the driver (SystemSerialOpener is one made with OtherHolders and the ioctls).
#pragma once

#include "../Serial.h"
#include "Holders.h"
#include "LowLatency.h"

#include <memory>

namespace platform::posix {

// With no driver, the system's own requests.
std::unique_ptr<SerialOpener> MakeDeviceOpener(HolderScan scan, SerialDriverInfo* driver = nullptr);

} // namespace platform::posix
