// The operator's input on POSIX: poll(2) on standard input for at most the wait asked, and
// read(2) of what is there.
#include "../OperatorInput.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace platform {

bool StandardInputIsTerminal() {
    return isatty(STDIN_FILENO) == 1;
}

InputBytes ReadInputBytes(std::string& into, int waitMs) {
    pollfd in{STDIN_FILENO, POLLIN, 0};
    if (poll(&in, 1, waitMs) <= 0) return InputBytes::None;
    char buffer[512];
    const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) return InputBytes::None;
    if (got <= 0) return InputBytes::End;
    into.append(buffer, static_cast<size_t>(got));
    return InputBytes::Some;
}

} // namespace platform
