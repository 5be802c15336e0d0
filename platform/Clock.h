// The millisecond counter the silence limit is measured on: 32 bits, wrapping, like the
// Windows multimedia timer. Tests put in a manual clock.
#pragma once

#include <cstdint>

namespace platform {

class Clock {
public:
    virtual ~Clock() = default;
    virtual uint32_t Milliseconds() = 0;
};

Clock& SystemClock();

// A monotonic millisecond count that does not wrap in a lifetime: for elapsed times a program
// reports (how long a step or a wait took), not for the link's timing rules.
uint64_t MonotonicMilliseconds();

// Milliseconds from `from` to `to` on a wrapping 32-bit counter: the true interval as long as
// it is shorter than 2^32 ms.
inline uint32_t ElapsedMilliseconds(uint32_t from, uint32_t to) {
    return to - from;
}

} // namespace platform
