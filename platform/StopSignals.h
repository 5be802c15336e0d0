// The signals that ask a program to stop (Ctrl+C, a terminal or session that goes away, a kill,
// a closed output pipe), caught so that the program can put its port back before it ends.
#pragma once

#include <csignal>

namespace platform {

// From now on each of those signals sets *flag to its number instead of ending the program.
// The handler does nothing else, so it is safe whenever it runs; the program looks at the flag
// (the reader link does between two one-byte reads) and ends in its own time.
void CatchStopSignals(volatile std::sig_atomic_t* flag);

// True for the signal that says the reader of this program's output went away (a closed pipe).
bool IsClosedOutputSignal(int signal);

} // namespace platform
