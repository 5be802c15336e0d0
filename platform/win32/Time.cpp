// The millisecond counter and the pause on Windows: timeGetTime and Sleep. The timer period is
// raised to 1 ms for the run, so one-byte reads with a 1 ms time-out and the silence limit are
// measured to the millisecond rather than to the default scheduler tick.
#include "../Calendar.h"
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
    uint64_t Microseconds() override {
        LARGE_INTEGER count{}, frequency{};
        QueryPerformanceCounter(&count);
        QueryPerformanceFrequency(&frequency);
        return static_cast<uint64_t>(count.QuadPart / frequency.QuadPart * 1000000 +
                                     count.QuadPart % frequency.QuadPart * 1000000 /
                                         frequency.QuadPart);
    }
};

} // namespace

uint64_t MonotonicMilliseconds() {
    return GetTickCount64();
}

uint64_t UnixMilliseconds() {
    // FILETIME counts 100 ns from 1601; 11644473600 s lie between then and 1970.
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    const uint64_t ticks = (uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime;
    return ticks / 10000u - 11644473600000ull;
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

bool UtcCalendar(std::time_t moment, std::tm& calendar) {
    return gmtime_s(&calendar, &moment) == 0;
}

bool LocalCalendar(std::time_t moment, std::tm& calendar) {
    return localtime_s(&calendar, &moment) == 0;
}

} // namespace platform
