#include "StoppableRead.h"

#include <cerrno>
#include <unistd.h>

namespace platform::posix {

ReadEnd ReadUnlessStopped(int fd, char* buffer, size_t size, size_t& got, StopFlag stop) {
    got = 0;
    for (;;) {
        const ssize_t n = read(fd, buffer, size);
        if (n < 0 && errno == EINTR) {
            // The flag is looked at only once a read was interrupted: one of a disk file never
            // is, so a file read after a stop (the sent mark a send keeps) is read whole.
            if (stop.Raised()) return ReadEnd::Stopped;
            continue;
        }
        if (n < 0) return ReadEnd::Failed;
        got = static_cast<size_t>(n);
        return ReadEnd::Done;
    }
}

} // namespace platform::posix
