/*
 * Makes a raw 115200-baud pseudo-terminal, hands out the slave's path for another program to open,
 * and wraps the master as a serial port.
 */
#include "../PseudoTerminal.h"
#include "TerminalPort.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

namespace platform {

bool CreatePseudoTerminal(PseudoTerminal& terminal, std::string& error) {
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        error = std::string("cannot create a pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    // The port's write loop needs EAGAIN from a full master to keep its time limit; a blocking
    // write could hang.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    // Raw from the start: no echo, no CR/NL translation, whatever opens the slave later.
    termios raw{};
    tcgetattr(slave, &raw);
    cfmakeraw(&raw);
    raw.c_cflag |= CLOCAL | CREAD;
    cfsetispeed(&raw, B115200);
    cfsetospeed(&raw, B115200);
    tcsetattr(slave, TCSANOW, &raw);
    const char* name = ttyname(slave);
    if (!name) {
        error = std::string("cannot name the pseudo-terminal: ") + std::strerror(errno);
        close(master);
        close(slave);
        return false;
    }
    terminal.slavePath = name;
    // The port now owns both descriptors. Holding the slave open keeps the master from reporting a
    // hang-up when a client closes its end.
    terminal.master = posix::MakeTerminalPort(master, raw, false, slave);
    return true;
}

} // namespace platform
