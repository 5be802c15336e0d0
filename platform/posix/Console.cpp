// The terminal on POSIX: isatty, and terminals show colour sequences as they come.
#include "../Console.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace platform {

void OpenMissingStandardStreams() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // open takes the lowest free number: this one, the lower ones being open.
        const int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened != fd && opened >= 0) close(opened);
    }
}

bool AwaitStandardOutput(const StopSignalCell* stop) {
    // POLLOUT on a pipe: room for PIPE_BUF bytes, a line written whole without waiting. An
    // error or a closed reader is for the write to find and say.
    // What a stop leaves to say (the stopped run, the summary) is written while the output
    // takes it; only a stalled one is given up.
    for (int waitMs = 0;; waitMs = 50) {
        pollfd out{STDOUT_FILENO, POLLOUT, 0};
        const int ready = poll(&out, 1, waitMs);
        if (ready > 0 || (ready < 0 && errno != EINTR)) return true;
        if (stop && *stop) return false;
    }
}

bool StandardOutputIsTerminal() {
    return isatty(STDOUT_FILENO) == 1;
}

bool StandardErrorIsTerminal() {
    return isatty(STDERR_FILENO) == 1;
}

int TerminalColumns() {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}

int TerminalRows() {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_row;
}

bool EnableColourOutput() {
    return StandardOutputIsTerminal();
}

// A terminal program always runs in a terminal someone opened for more than this program.
bool HasConsoleOfItsOwn() {
    return false;
}

// Never asked for on POSIX, where no program has a console of its own.
bool WaitForKey(int) {
    return false;
}

} // namespace platform
