// The operator's lines, the same on every platform: what standard input gave (ReadInputBytes,
// one per platform) is kept in this unit's buffer, and a line is taken from it at its end. Bytes
// after a line's end stay for the next line: a scanner's labels can come faster than they are
// asked for. Standard input is one per program: one buffer, used from the thread that asks.
#include "OperatorInput.h"

namespace platform {
namespace {

constexpr int LookMs = 100;

std::string pending;
bool ended = false;
bool lfAfterCr = false; // the last line ended at a carriage return: see LineEnd
// A line longer than this without its end is no answer: what is past `longest` is dropped.
constexpr size_t LongestPending = size_t{64} * 1024;

// Reads what standard input holds now, waiting at most `waitMs`: false when nothing came.
bool ReadSome(int waitMs) {
    if (ended) return false;
    switch (ReadInputBytes(pending, waitMs)) {
    case InputBytes::Some:
        return true;
    case InputBytes::None:
        return false;
    case InputBytes::End:
        break;
    }
    ended = true;
    return false;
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

InputEnd ReadInputLine(std::string& line, size_t longest, StopFlag stop) {
    for (;;) {
        if (TakeLine(line, longest)) return InputEnd::Line;
        if (stop.Raised()) return InputEnd::Stopped;
        if (ended) {
            pending.clear();
            return InputEnd::Ended;
        }
        // A line past any bound is not kept whole: what is past it is dropped as it comes.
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
