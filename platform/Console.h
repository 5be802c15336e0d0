// The console or terminal a command-line program writes to.
#pragma once

#include "StopSignals.h"

namespace platform {

// Opens the null device in place of a standard stream the program was started without (a
// closed standard output, `>&-`): the next file the program opens would otherwise take its
// number, a reader's port taken for the program's own output.
void OpenMissingStandardStreams();

// True when standard output is a terminal (a console window on Windows), not a file or pipe.
bool StandardOutputIsTerminal();
// The same for standard error, where progress is shown.
bool StandardErrorIsTerminal();

// How many columns the terminal standard output goes to has; 0 when it is none or won't say.
int TerminalColumns();
// And its rows; 0 the same.
int TerminalRows();

// Makes standard output show ANSI colour sequences where it is a terminal that needs telling
// (a Windows console takes them once asked); true when they will show as colour.
bool EnableColourOutput();

// Waits until standard output takes a line without stalling (a pipe whose reader has stopped
// reading stalls a write) or `stop` is raised: false then, and nothing is to be written. A
// stop ends a stalled write only on the thread the signal came to; with readers on threads of
// their own, the one that writes waits here instead, where the stop reaches it.
bool AwaitStandardOutput(const StopSignalCell* stop);

// True when this program's console is its own: started from a desktop (a double-click) rather
// than from a prompt that stays once the program ends. Never on POSIX.
bool HasConsoleOfItsOwn();

// Waits, at most `limitMs`, for a key pressed in this program's console; false when none came
// (or there is no console to read).
bool WaitForKey(int limitMs);

} // namespace platform
