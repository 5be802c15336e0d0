// The operator's input on Windows: a console is looked at (WaitForSingleObject, 100 ms at a
// time between looks at the stop flag) until its buffer holds an Enter, and its line is then
// read in the console's own line mode, which echoes it; a pipe is peeked (PeekNamedPipe) before
// it is read; a file or the null device is read as it is.
#include "../OperatorInput.h"

#include <windows.h>

#include <vector>

namespace platform {
namespace {

HANDLE Input() {
    return GetStdHandle(STD_INPUT_HANDLE);
}

bool IsConsole(HANDLE in) {
    DWORD mode = 0;
    return GetConsoleMode(in, &mode) != 0;
}

// Whether the console's input buffer holds a key press of Enter: a read then returns at once.
bool EnterWaiting(HANDLE in) {
    DWORD count = 0;
    if (!GetNumberOfConsoleInputEvents(in, &count) || count == 0) return false;
    std::vector<INPUT_RECORD> records(count);
    DWORD seen = 0;
    if (!PeekConsoleInputA(in, records.data(), count, &seen)) return false;
    for (DWORD i = 0; i < seen; ++i)
        if (records[i].EventType == KEY_EVENT && records[i].Event.KeyEvent.bKeyDown &&
            records[i].Event.KeyEvent.uChar.AsciiChar == '\r')
            return true;
    return false;
}

} // namespace

bool StandardInputIsTerminal() {
    return IsConsole(Input());
}

InputBytes ReadInputBytes(std::string& into, int waitMs) {
    const HANDLE in = Input();
    if (in == nullptr || in == INVALID_HANDLE_VALUE) return InputBytes::End;
    const auto wait = static_cast<DWORD>(waitMs);
    if (IsConsole(in)) {
        if (!EnterWaiting(in)) {
            // The console is signalled while its buffer holds any event (keys typed before
            // Enter, a focus change): the rest of the wait is slept, or the reader would spin.
            const DWORD started = GetTickCount();
            if (wait > 0) WaitForSingleObject(in, wait);
            if (!EnterWaiting(in)) {
                const DWORD spent = GetTickCount() - started;
                if (spent < wait) Sleep(wait - spent);
                return InputBytes::None;
            }
        }
    } else if (GetFileType(in) == FILE_TYPE_PIPE) {
        DWORD available = 0;
        if (PeekNamedPipe(in, nullptr, 0, nullptr, &available, nullptr)) {
            if (available == 0) {
                if (wait > 0) Sleep(wait);
                return InputBytes::None;
            }
        } else if (GetLastError() == ERROR_BROKEN_PIPE) {
            return InputBytes::End; // the writer closed it, and all it wrote was taken
        }
        // A pipe that cannot be peeked (Wine's view of a Unix pipe, which fails the peek before
        // a byte is taken) is read as a file is: what it holds, or its end.
    }
    char buffer[512];
    DWORD got = 0;
    if (!ReadFile(in, buffer, sizeof buffer, &got, nullptr) || got == 0) return InputBytes::End;
    into.append(buffer, got);
    return InputBytes::Some;
}

} // namespace platform
