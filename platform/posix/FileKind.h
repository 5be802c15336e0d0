// What a file's mode says it is, in the neutral names of FileIdentity: one reading for the
// writer's guard and the reader's opener alike.
#pragma once

#include "../FileIdentity.h"

#include <sys/stat.h>

namespace platform::posix {

inline FileIdentity::Kind KindOfMode(mode_t mode) {
    using Kind = FileIdentity::Kind;
    return S_ISREG(mode)                    ? Kind::Regular
           : S_ISDIR(mode)                  ? Kind::Folder
           : S_ISFIFO(mode)                 ? Kind::Fifo
           : S_ISCHR(mode) || S_ISBLK(mode) ? Kind::Device
                                            : Kind::Other;
}

} // namespace platform::posix
