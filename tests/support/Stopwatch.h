// Wall-clock time for the tests that prove real-time wiring (a pseudo-terminal, a COM port
// under Wine): milliseconds since the stopwatch started.
#pragma once

#include <chrono>

namespace testing_support {

class Stopwatch {
public:
    long long Ms() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now() - start_)
            .count();
    }

private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// A bound on wall-clock time, for a build whose every step is slower: under AddressSanitizer
// (its checks, and its leak check at a program's exit) three times the time it stands for.
constexpr long long WallClockBound(long long ms) {
#if defined(__SANITIZE_ADDRESS__)
    return ms * 3;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return ms * 3;
#else
    return ms;
#endif
#else
    return ms;
#endif
}

} // namespace testing_support
