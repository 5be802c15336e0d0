// The steps of the window's start (the application made, the form read, its controls made, the
// first paint), told as they happen to one observer the program may install: how a start that
// grew slow shows which step took the time. None is installed unless the program asks; a step
// then costs one test.
#pragma once

#include <functional>

namespace vcl {

using StartStepObserver = std::function<void(const char* step)>;

// Installs (or, with null, removes) the observer of every step from now on.
void OnStartStep(StartStepObserver observer);

// Tells the observer that `step` has just been done.
void StartStep(const char* step);

} // namespace vcl
