// The operator's input: lines typed at the terminal, or scanned by a barcode scanner that types
// as a keyboard and ends each label with Enter, or read from a pipe. Every read is bounded: it
// looks at the stop flag at least every 100 ms and never waits on an input that ended.
#pragma once

#include "StopSignals.h"

#include <cstddef>
#include <string>

namespace platform {

// True when standard input is a terminal (a console on Windows), not a file, pipe or null.
bool StandardInputIsTerminal();

enum class InputEnd {
    Line,    // a whole line, its line end ("\n", "\r\n" or a "\r" alone) taken off
    Stopped, // the stop flag was raised while it waited
    Ended    // the input ended (end of file, a closed pipe, Ctrl+D) before a whole line
};

// Waits for one line of standard input, at most `longest` characters kept of it (the rest of a
// longer line is read and dropped, so that the next line starts where it should).
InputEnd ReadInputLine(std::string& line, size_t longest, StopFlag stop);

// Whether an empty line (Enter alone) is the next on standard input now, without waiting for
// one; it is taken (a request made by a key). A line with something in it is left for the next
// read. False for an input that ended.
bool TakeWaitingEmptyLine();

// The platform's part of the above: what standard input holds now, appended to `into`, waiting
// at most `waitMs` for something to come. Some: bytes came; None: nothing in time; End: the
// input ended (end of file, a closed pipe, no input at all).
enum class InputBytes { Some, None, End };
InputBytes ReadInputBytes(std::string& into, int waitMs);

} // namespace platform
