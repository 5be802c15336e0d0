// The signals that ask a program to stop (Ctrl+C, a terminal or session that goes away, a kill,
// a closed output pipe), caught so that the program can put its port back before it ends.
#pragma once

#include <atomic>
#include <csignal>

namespace platform {

// The number of the stop signal that came, 0 while none has. The signal handler writes it (on
// Windows, the console's handler on a thread of its own) and every reader's thread reads it: a
// lock-free atomic, which is what a signal handler may write and other threads may read.
using StopSignalCell = std::atomic<int>;
static_assert(StopSignalCell::is_always_lock_free,
              "the stop flag is written by a signal handler: it must be lock-free");

// From now on each of those signals sets *flag to its number instead of ending the program.
// The handler does nothing else, so it is safe whenever it runs; the program looks at the flag
// (the reader link does between two one-byte reads) and ends in its own time.
void CatchStopSignals(StopSignalCell* flag);

// The flag CatchStopSignals sets, as every long read, send and wait takes it: by value, looked
// at between two blocks of work. A default one is never raised.
class StopFlag {
public:
    StopFlag() = default;
    explicit StopFlag(const StopSignalCell* flag) : flag_(flag) {}
    bool Raised() const { return flag_ && flag_->load() != 0; }
    int Signal() const { return flag_ ? flag_->load() : 0; }

private:
    const StopSignalCell* flag_ = nullptr;
};

// True for the signal that says the reader of this program's output went away (a closed pipe).
bool IsClosedOutputSignal(int signal);

} // namespace platform
