// The signals that ask a program to stop (Ctrl+C, a terminal or session that goes away, a kill,
// a closed output pipe), caught so that the program can put its port back before it ends.
#pragma once

#include <csignal>

namespace platform {

// From now on each of those signals sets *flag to its number instead of ending the program.
// The handler does nothing else, so it is safe whenever it runs; the program looks at the flag
// (the reader link does between two one-byte reads) and ends in its own time.
void CatchStopSignals(volatile std::sig_atomic_t* flag);

// The flag CatchStopSignals sets, as every long read, send and wait takes it: by value, looked
// at between two blocks of work. A default one is never raised.
class StopFlag {
public:
    StopFlag() = default;
    explicit StopFlag(const volatile std::sig_atomic_t* flag) : flag_(flag) {}
    bool Raised() const { return flag_ && *flag_ != 0; }
    int Signal() const { return flag_ ? static_cast<int>(*flag_) : 0; }

private:
    const volatile std::sig_atomic_t* flag_ = nullptr;
};

// True for the signal that says the reader of this program's output went away (a closed pipe).
bool IsClosedOutputSignal(int signal);

} // namespace platform
