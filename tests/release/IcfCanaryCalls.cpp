/*
 * Makes one virtual call and one call through the stored function in each of three rounds, so Run
 * returns 6.
 */
#include "IcfCanaryCalls.h"

#include <utility>

CanaryRunner::CanaryRunner(CanaryEvents& events,
                           std::function<void(const char*, const std::string&)> say)
    : events_(events), say_(std::move(say)) {}

int CanaryRunner::Run(const std::string& text) {
    int calls = 0;
    for (int i = 0; i < 3; ++i) {
        events_.Gone("COM1", text);
        say_("Error!", text);
        calls += 2;
    }
    return calls;
}
