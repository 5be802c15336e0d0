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

} // namespace testing_support
