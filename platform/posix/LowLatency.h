// The port's low-latency flag (ASYNC_LOW_LATENCY in the serial driver's record): USB-serial
// adapters hold a partial packet up to their latency timer before they send it, 16 ms unless
// told otherwise, and the common adapter drivers take the flag as a 1 ms timer. An ordinary
// user may set it. The opener sets it and the port puts it back at close, as it does the line.
#pragma once

#include <linux/serial.h>

namespace platform::posix {

// The two requests the flag goes through (TIOCGSERIAL, TIOCSSERIAL); a test scripts them.
class SerialDriverInfo {
public:
    virtual ~SerialDriverInfo() = default;
    virtual bool Get(int fd, serial_struct& info) = 0;
    virtual bool Set(int fd, const serial_struct& info) = 0;
};

// The requests themselves, on the descriptor.
SerialDriverInfo& SystemSerialDriverInfo();

// What an open changed, for the close to put back; no driver when nothing was changed.
struct LowLatencyHold {
    SerialDriverInfo* driver = nullptr;
};

// Sets the flag when the driver keeps such a record and the flag is off. A driver without one
// (a pseudo-terminal), or one that refuses the change, leaves the port as it was: a port
// without the flag is slower, never unusable, so nothing here fails an open.
LowLatencyHold TakeLowLatency(int fd, SerialDriverInfo& driver);

// Clears the flag again when TakeLowLatency set it, leaving the rest of the record as it is now.
void GiveBackLowLatency(int fd, const LowLatencyHold& hold);

} // namespace platform::posix
