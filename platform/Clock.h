// The millisecond counter the silence limit is measured on: 32 bits, wrapping, like the
// Windows multimedia timer. Tests put in a manual clock.
#pragma once

#include <cstdint>

namespace platform {

class Clock {
public:
    virtual ~Clock() = default;
    virtual uint32_t Milliseconds() = 0;
    // A monotonic count of microseconds, for how long a step or a run took; a test's clock
    // that keeps milliseconds only gives them times 1000.
    virtual uint64_t Microseconds() { return uint64_t{Milliseconds()} * 1000u; }
};

Clock& SystemClock();

// A monotonic millisecond count that does not wrap in a lifetime: for elapsed times a program
// reports (how long a step or a wait took), not for the link's timing rules.
uint64_t MonotonicMilliseconds();

// The wall-clock time in milliseconds since 1970 (UTC), for when a run started.
uint64_t UnixMilliseconds();

// Milliseconds from `from` to `to` on a wrapping 32-bit counter: the true interval as long as
// it is shorter than 2^32 ms.
inline uint32_t ElapsedMilliseconds(uint32_t from, uint32_t to) {
    return to - from;
}

} // namespace platform
