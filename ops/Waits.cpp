#include "Waits.h"

#include "platform/Pause.h"

#include <algorithm>

namespace ops {
namespace {

// How often a station looks for a device that is not there: after 0.2 s, then twice as long
// each time, up to every 2 s.
constexpr uint32_t DeviceWaitFirstMs = 200, DeviceWaitLongestMs = 2000;
// A device just plugged in belongs to its creator alone for a moment, until the system gives it
// its group and mode: a refusal that soon after it appeared is taken as "not there yet".
constexpr long NewDeviceAccessGraceMs = 1000;

uint64_t MillisecondsNow(const ReaderLink::Link& link) {
    return Microseconds(link) / 1000u;
}

} // namespace

uint64_t Microseconds(const ReaderLink::Link& link) {
    return ReaderLink::CurrentClock(link).Microseconds();
}

uint64_t Microseconds() {
    return Microseconds(ReaderLink::ProgramLink());
}

bool DeviceMissing(const ReaderLink::Link& link, const Outcome& o) {
    if (o.verdict == Verdict::PortNotOpen)
        return o.openError.kind == platform::OpenFailure::NoSuchDevice ||
               o.openError.kind == platform::OpenFailure::InUse;
    return o.verdict == Verdict::NoReply &&
           ReaderLink::CurrentPortState(link) != ReaderLink::PortState::Open;
}

bool Rest(const Target& target, uint32_t milliseconds) {
    constexpr uint32_t Slice = 50;
    while (milliseconds > 0 && !target.control.CancelRequested()) {
        const uint32_t now = std::min(milliseconds, Slice);
        platform::Pause(now);
        milliseconds -= now;
    }
    return !target.control.CancelRequested();
}

DeviceWait WaitForDevice(ReaderLink::Link& link, const Target& target) {
    const uint64_t start = MillisecondsNow(link);
    uint32_t pause = DeviceWaitFirstMs;
    uint64_t refusedSince = 0;
    DeviceWait wait;
    while (!wait.back && Rest(target, pause)) {
        pause = std::min(pause * 2, DeviceWaitLongestMs);
        // Opened here, the port is reused as it is by the operation: it settles as it opens.
        if (ReaderLink::OpenPort(link, target.address, target.settings, SettleAfterOpening)) {
            if (!ReaderLink::OpenedAnew(link)) SettleAfterOpening();
            wait.back = true;
            break;
        }
        const platform::OpenFailure kind = ReaderLink::LastOpenError(link).kind;
        // Not there yet, or held by another program: either may end.
        if (kind == platform::OpenFailure::NoSuchDevice || kind == platform::OpenFailure::InUse)
            continue;
        const uint64_t now = MillisecondsNow(link);
        if (kind == platform::OpenFailure::AccessDenied) {
            if (refusedSince == 0) refusedSince = now;
            pause = DeviceWaitFirstMs;
            if (static_cast<long>(now - refusedSince) < NewDeviceAccessGraceMs) continue;
        }
        // There, but it won't open: the operation says why.
        wait.back = true;
    }
    wait.waitedMs = static_cast<long>(MillisecondsNow(link) - start);
    return wait;
}

} // namespace ops
