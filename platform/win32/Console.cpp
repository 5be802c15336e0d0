// The console on Windows: a console handle, its virtual-terminal mode for colour, and the list
// of processes attached to it.
#include "../Console.h"

#include <windows.h>

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

namespace platform {

// A Windows program's handles are not numbers the next open takes.
void OpenMissingStandardStreams() {}

bool AwaitStandardOutput(const StopSignalCell*) {
    // A stop comes on a thread of its own here, and a stalled write is not asked; the write
    // goes ahead as it always has.
    return true;
}

bool StandardOutputIsTerminal() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

bool StandardErrorIsTerminal() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

int TerminalColumns() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info)) return 0;
    return info.srWindow.Right - info.srWindow.Left + 1;
}

int TerminalRows() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info)) return 0;
    return info.srWindow.Bottom - info.srWindow.Top + 1;
}

bool EnableColourOutput() {
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (!GetConsoleMode(out, &mode)) return false;
    if (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) return true;
    // Consoles before Windows 10 refuse the mode: they would print the sequences as text.
    return SetConsoleMode(out, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

// Explorer gives a console program a console of its own, which closes with it; a prompt's
// console holds the prompt as well.
bool HasConsoleOfItsOwn() {
    DWORD processes[2] = {};
    return GetConsoleProcessList(processes, 2) == 1;
}

bool WaitForKey(int limitMs) {
    const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (!GetConsoleMode(in, &mode)) return false;
    // A key pressed before the question was asked is not the answer.
    FlushConsoleInputBuffer(in);
    const DWORD start = GetTickCount();
    for (;;) {
        const DWORD waited = GetTickCount() - start;
        if (waited >= static_cast<DWORD>(limitMs)) return false;
        if (WaitForSingleObject(in, static_cast<DWORD>(limitMs) - waited) != WAIT_OBJECT_0)
            return false;
        INPUT_RECORD record{};
        DWORD read = 0;
        if (!ReadConsoleInputA(in, &record, 1, &read)) return false;
        if (read == 1 && record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown)
            return true;
    }
}

} // namespace platform
