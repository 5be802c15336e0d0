/*
 * Turns on a serial port's low-latency flag by reading the driver's record, changing one bit and
 * writing it back, and later undoes that through the driver kept in the hold.
 */
#include "LowLatency.h"

#include <sys/ioctl.h>

namespace platform::posix {
namespace {

class IoctlDriverInfo final : public SerialDriverInfo {
public:
    bool Get(int fd, serial_struct& info) override { return ioctl(fd, TIOCGSERIAL, &info) == 0; }
    bool Set(int fd, const serial_struct& info) override {
        return ioctl(fd, TIOCSSERIAL, &info) == 0;
    }
};

} // namespace

SerialDriverInfo& SystemSerialDriverInfo() {
    static IoctlDriverInfo info;
    return info;
}

LowLatencyHold TakeLowLatency(int fd, SerialDriverInfo& driver) {
    serial_struct info{};
    // A flag already on gives an empty hold, so the close leaves it on.
    if (!driver.Get(fd, info) || (info.flags & ASYNC_LOW_LATENCY)) return {};
    info.flags |= ASYNC_LOW_LATENCY;
    if (!driver.Set(fd, info)) return {};
    // The hold keeps a bare pointer: the driver must outlive it.
    return {&driver};
}

void GiveBackLowLatency(int fd, const LowLatencyHold& hold) {
    if (!hold.driver) return;
    // Read again: only the flag is ours to put back, whatever else the driver keeps.
    serial_struct info{};
    if (!hold.driver->Get(fd, info)) return;
    info.flags &= ~ASYNC_LOW_LATENCY;
    // A failure here goes unreported; the descriptor must still be open.
    hold.driver->Set(fd, info);
}

} // namespace platform::posix
