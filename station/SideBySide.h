// Several readers side by side, one station each: all run at once, each on a thread of its own
// with its own port, so that one reader's card wait, a reader pulled out or a card left changed
// holds up none of the others. Each station says what it does through its own events; what
// they share (the outputs, the records' sinks) is theirs to guard.
#pragma once

#include "Station.h"

#include <vector>

namespace station {

// Runs every station to its end and closes each one's port on its own thread; the exit status
// is the most severe any of them had.
int RunSideBySide(const std::vector<Station*>& stations);

} // namespace station
