// The POSIX opener of serial devices, made with the look for other holders it uses, so a test
// can see when an open looks (SystemSerialOpener is one made with OtherHolders).
#pragma once

#include "../Serial.h"
#include "Holders.h"

#include <memory>

namespace platform::posix {

std::unique_ptr<SerialOpener> MakeDeviceOpener(HolderScan scan);

} // namespace platform::posix
