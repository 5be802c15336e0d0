// The opener's read on POSIX: one read(2) of a file that passed the opener's check. A regular
// file on a disk is never interrupted, but some the kernel makes are regular files that wait
// for data (/proc/kmsg): the stop signals are caught without SA_RESTART, so such a read ends
// with EINTR, and the stop flag then says whether to read on or to stop.
#pragma once

#include "../StopSignals.h"

#include <cstddef>

namespace platform::posix {

enum class ReadEnd {
    Done,   // `got` bytes read; 0 only at the end
    Failed, // errno says why
    Stopped // a signal interrupted the read and `stop` is raised
};

// Reads up to `size` bytes from `fd`. A read a signal interrupted is tried again unless `stop`
// is raised by then.
ReadEnd ReadUnlessStopped(int fd, char* buffer, size_t size, size_t& got, StopFlag stop);

} // namespace platform::posix
