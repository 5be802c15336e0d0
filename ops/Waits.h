// Waiting on what is outside the program, for a station that outlasts a reader's absence: a
// device that went away, and the pauses between polls. Every wait ends at the target's stop.
#pragma once

#include "ReaderOperations.h"

#include <cstdint>

namespace ops {

// The operation on `link` found no device (or its port held by another program, which a station
// waits out as it does a device away), or the device went away during its exchange (the
// link then closes the port).
bool DeviceMissing(const ReaderLink::Link& link, const Outcome& outcome);

// Pauses for up to `milliseconds`, ending early at the target's stop; false when a stop came.
bool Rest(const Target& target, uint32_t milliseconds);

// How a wait for a device ended: back (the port is open and settled, or there but refusing,
// which the next operation says), or a stop; and how long it took.
struct DeviceWait {
    bool back = false;
    long waitedMs = 0;
};
// Tries to open the target's port on `link` again and again, with back-off, until it opens or
// is there but won't open, or a stop comes.
DeviceWait WaitForDevice(ReaderLink::Link& link, const Target& target);

// Microseconds on a link's clock (a test's manual clock where one is in), for how long a step
// or a run took; without a link, on the program's link's clock.
uint64_t Microseconds(const ReaderLink::Link& link);
uint64_t Microseconds();

} // namespace ops
