// Stop signals on Windows: Ctrl+C and Ctrl+Break, and the console window closing or the user
// logging off, which the console delivers as control events.
#include "../StopSignals.h"

#include <windows.h>

namespace platform {
namespace {

StopSignalCell* stopFlag = nullptr;

BOOL WINAPI NoteStop(DWORD event) {
    if (!stopFlag) return FALSE;
    *stopFlag = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? SIGINT : SIGTERM;
    // For a closing console, Windows ends the process once the handler returns: wait a moment
    // so that the exchange in progress ends and the port is put back first.
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        Sleep(1000);
    return TRUE;
}

} // namespace

void CatchStopSignals(StopSignalCell* flag) {
    stopFlag = flag;
    SetConsoleCtrlHandler(NoteStop, TRUE);
}

// Windows has no such signal: a write to a closed pipe fails as any write does.
bool IsClosedOutputSignal(int) {
    return false;
}

} // namespace platform
