// The operator's input on Windows: a console is looked at (WaitForSingleObject, 100 ms at a
// time between looks at the stop flag) until its buffer holds an Enter, and its line is then
// read in the console's own line mode, which echoes it; a pipe is peeked (PeekNamedPipe) before
// it is read; a file or the null device is read as it is. Bytes after a line's end stay in this
// unit's buffer for the next line.
#include "../OperatorInput.h"

#include <windows.h>

#include <vector>

namespace platform {
namespace {

constexpr DWORD LookMs = 100;

std::string pending;
bool ended = false;
bool lfAfterCr = false; // the last line ended at a carriage return: see LineEnd
// A line longer than this without its end is no answer: what is past `longest` is dropped.
constexpr size_t LongestPending = size_t{64} * 1024;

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

// Reads what standard input holds now, waiting at most `waitMs`: false when nothing came.
bool ReadSome(DWORD waitMs) {
    if (ended) return false;
    const HANDLE in = Input();
    if (in == nullptr || in == INVALID_HANDLE_VALUE) {
        ended = true;
        return false;
    }
    if (IsConsole(in)) {
        if (!EnterWaiting(in)) {
            if (waitMs > 0) WaitForSingleObject(in, waitMs);
            if (!EnterWaiting(in)) return false;
        }
    } else if (GetFileType(in) == FILE_TYPE_PIPE) {
        DWORD available = 0;
        if (PeekNamedPipe(in, nullptr, 0, nullptr, &available, nullptr)) {
            if (available == 0) {
                if (waitMs > 0) Sleep(waitMs);
                return false;
            }
        } else if (GetLastError() == ERROR_BROKEN_PIPE) {
            ended = true; // the writer closed it, and all it wrote was taken
            return false;
        }
        // A pipe that cannot be peeked (Wine's view of a Unix pipe, which fails the peek before
        // a byte is taken) is read as a file is: what it holds, or its end.
    }
    char buffer[512];
    DWORD got = 0;
    if (!ReadFile(in, buffer, sizeof buffer, &got, nullptr) || got == 0) {
        ended = true;
        return false;
    }
    pending.append(buffer, got);
    return true;
}

// Where the first line ends, at "\n", "\r\n" or a "\r" alone (a scanner's Enter through a
// pipe): a line feed that follows the carriage return a line was taken at is that line's end.
size_t LineEnd() {
    if (lfAfterCr && !pending.empty()) {
        if (pending.front() == '\n') pending.erase(0, 1);
        lfAfterCr = false;
    }
    return pending.find_first_of("\r\n");
}

bool TakeLine(std::string& line, size_t longest) {
    const size_t end = LineEnd();
    if (end == std::string::npos) return false;
    line = pending.substr(0, end);
    size_t taken = end + 1;
    if (pending[end] == '\r') {
        if (taken == pending.size())
            lfAfterCr = true; // its line feed, if one comes, is still on its way
        else if (pending[taken] == '\n')
            ++taken;
    }
    pending.erase(0, taken);
    if (line.size() > longest) line.resize(longest + 1); // one more: said as too long
    return true;
}

} // namespace

bool StandardInputIsTerminal() {
    return IsConsole(Input());
}

InputEnd ReadInputLine(std::string& line, size_t longest, StopFlag stop) {
    for (;;) {
        if (TakeLine(line, longest)) return InputEnd::Line;
        if (stop.Raised()) return InputEnd::Stopped;
        if (ended) {
            pending.clear();
            return InputEnd::Ended;
        }
        if (pending.size() > LongestPending) pending.erase(longest + 1);
        ReadSome(LookMs);
    }
}

bool TakeWaitingEmptyLine() {
    while (LineEnd() == std::string::npos && ReadSome(0)) {
    }
    // A line with something in it is an answer typed ahead (a label scanned before its card
    // came): it stays for the question it answers.
    if (LineEnd() != 0) return false;
    std::string empty;
    return TakeLine(empty, 0);
}

} // namespace platform
