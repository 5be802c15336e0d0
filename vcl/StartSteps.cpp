#include "StartSteps.h"

namespace vcl {
namespace {

StartStepObserver& Observer() {
    static StartStepObserver observer;
    return observer;
}

} // namespace

void OnStartStep(StartStepObserver observer) {
    Observer() = std::move(observer);
}

void StartStep(const char* step) {
    if (const StartStepObserver& observer = Observer()) observer(step);
}

} // namespace vcl
