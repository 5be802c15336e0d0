// The millisecond counter and the pause on POSIX: the monotonic clock, cut to 32 bits so it
// wraps as the Windows counter does.
#include "../Calendar.h"
#include "../Clock.h"
#include "../Pause.h"

#include <cerrno>
#include <time.h>

namespace platform {
namespace {

class MonotonicClock final : public Clock {
public:
    // The cast keeps the low 32 bits, so the count returns to 0 after 4,294,967,295 ms, about 49.7
    // days; elapsed time needs unsigned 32-bit subtraction.
    uint32_t Milliseconds() override { return static_cast<uint32_t>(MonotonicMilliseconds()); }
    uint64_t Microseconds() override {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return static_cast<uint64_t>(ts.tv_sec) * 1000000u +
               static_cast<uint64_t>(ts.tv_nsec) / 1000u;
    }
};

} // namespace

uint64_t MonotonicMilliseconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

// Follows the system's wall clock, which can be set backwards or forwards, so intervals belong to
// MonotonicMilliseconds.
uint64_t UnixMilliseconds() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

Clock& SystemClock() {
    static MonotonicClock clock;
    return clock;
}

void Pause(uint32_t milliseconds) {
    // Split because tv_nsec must stay below one second: 1500 ms becomes 1 s and 500,000,000 ns.
    timespec left{static_cast<time_t>(milliseconds / 1000),
                  static_cast<long>(milliseconds % 1000) * 1000000L};
    // An interrupted sleep leaves the remainder in `left`, so a caught signal doesn't shorten the
    // pause; other errors end it.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

bool UtcCalendar(std::time_t moment, std::tm& calendar) {
    // Null means the year doesn't fit the calendar's int.
    return gmtime_r(&moment, &calendar) != nullptr;
}

bool LocalCalendar(std::time_t moment, std::tm& calendar) {
    return localtime_r(&moment, &calendar) != nullptr;
}

} // namespace platform
