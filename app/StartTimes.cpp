#include "StartTimes.h"

#include "vcl/StartSteps.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
std::chrono::steady_clock::time_point mainEntered = std::chrono::steady_clock::now();
} // namespace

void MarkMainEntered() {
    mainEntered = std::chrono::steady_clock::now();
}

void TellStartStepsWhenAsked() {
    const char* asked = std::getenv("KAMPLO_START_TIMES");
    if (!asked || std::strcmp(asked, "1") != 0) return;
    // The zero itself, on the monotonic clock (steady_clock's epoch): what a benchmark that
    // started the program counts the loading and linking before main by.
    const std::chrono::duration<double, std::milli> zero = mainEntered.time_since_epoch();
    std::fprintf(stderr,
                 "kamplo-ic-test: start: main's first line at %.3f ms of the monotonic clock\n",
                 zero.count());
    vcl::OnStartStep([](const char* step) {
        const std::chrono::duration<double, std::milli> since =
            std::chrono::steady_clock::now() - mainEntered;
        std::fprintf(stderr, "kamplo-ic-test: start: %.1f %s\n", since.count(), step);
    });
}
