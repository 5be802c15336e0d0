// Plan benchmark: what checking a plan's limits costs a run, measured in process over the
// records a passing run makes (bench/six-limits.toml: serial pattern, version, reply time, card
// ID pattern, data mask, step time). Prints the median and 99th percentile in microseconds; it
// asserts nothing and is not a test. scripts/bench-plan.sh adds the runs a second against the
// simulator.
#include "station/Plan.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {} // namespace

// plan_bench PLAN [RUNS]: PLAN is bench/six-limits.toml.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: plan_bench PLAN [RUNS]\n");
        return 2;
    }
    const long runs = argc > 2 ? std::atol(argv[2]) : 200000;
    station::Plan plan;
    std::string error;
    if (!station::LoadPlan(argv[1], plan, error, {})) {
        std::fprintf(stderr, "bench: %s\n", error.c_str());
        return 1;
    }
    std::vector<records::StepRecord> steps(3);
    steps[0].step = "link";
    steps[0].serialNumber = "KS250001";
    steps[0].version = "KAMPLO-IC R 1.50";
    steps[1].step = "card";
    steps[1].cardId = "E004015012345678";
    steps[2].step = "read";
    steps[2].blockData = "0202020203030303";
    steps[2].elapsedUs = 1200;
    std::vector<double> us;
    us.reserve(static_cast<size_t>(runs));
    long failed = 0;
    for (long run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        // As a run keeps them: a list a step, each limit measured into it.
        for (size_t s = 0; s < steps.size(); ++s) {
            std::vector<records::Measurement> measured;
            for (const station::Limit& limit : plan.steps[s].limits) {
                measured.push_back(station::Measure(limit, {steps[s], 700}));
                failed += measured.back().pass ? 0 : 1;
            }
        }
        us.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::sort(us.begin(), us.end());
    const auto at = [&us](double q) {
        return us[std::min(us.size() - 1, static_cast<size_t>(std::lround(
                                              q * static_cast<double>(us.size() - 1))))];
    };
    std::printf("checking 6 limits a run (%ld runs, %ld limits failed): median %.2f us, p99 "
                "%.2f us, max %.2f us\n",
                runs, failed, at(0.5), at(0.99), us.back());
    return 0;
}
