// The millisecond counter and the pause on Windows: timeGetTime and Sleep. The timer period is
// raised to 1 ms for the run, so one-byte reads with a 1 ms time-out and the silence limit are
// measured to the millisecond rather than to the default scheduler tick.
#include "../Clock.h"
#include "../Pause.h"

#include <windows.h>
// After windows.h, whose types it uses.
#include <mmsystem.h>

namespace platform {
namespace {

class TimerPeriod {
public:
    TimerPeriod() { timeBeginPeriod(1); }
    ~TimerPeriod() { timeEndPeriod(1); }
};

void EnsureTimerPeriod() {
    static TimerPeriod period;
}

class MultimediaClock final : public Clock {
public:
    uint32_t Milliseconds() override { return timeGetTime(); }
};

} // namespace

uint64_t MonotonicMilliseconds() {
    return GetTickCount64();
}

Clock& SystemClock() {
    EnsureTimerPeriod();
    static MultimediaClock clock;
    return clock;
}

void Pause(uint32_t milliseconds) {
    EnsureTimerPeriod();
    Sleep(milliseconds);
}

} // namespace platform
