// On Windows the COM ports are the names people know (the port map lists them); there is no
// second naming to list.
#include "../SerialDevices.h"

namespace platform {

std::vector<SerialDevice> ListSerialDevices() {
    return {};
}

} // namespace platform
