// Stop signals on POSIX: SIGINT, SIGTERM, SIGHUP and SIGPIPE, without SA_RESTART; SIGXFSZ ignored.
#include "../StopSignals.h"

#include <initializer_list>
#include <signal.h>

namespace platform {
namespace {

StopSignalCell* stopFlag = nullptr;

extern "C" void NoteStop(int signal) {
    if (stopFlag) *stopFlag = signal;
}

} // namespace

void CatchStopSignals(StopSignalCell* flag) {
    stopFlag = flag;
    struct sigaction action {};
    action.sa_handler = NoteStop;
    sigemptyset(&action.sa_mask);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
        sigaction(s, &action, nullptr);
    // A file that reaches the size limit (ulimit -f) is a write that fails, taken back and said
    // as any other, not a signal that ends the tool between a run's end and its record.
    signal(SIGXFSZ, SIG_IGN);
}

bool IsClosedOutputSignal(int signal) {
    return signal == SIGPIPE;
}

} // namespace platform
