// What the POSIX units share about files beyond platform/Files.h.
#pragma once

#include "../Files.h"

namespace platform::posix {

// Where a symbolic link leads, as it is written in the link; empty when `path` is no link.
std::string ReadLink(const std::string& path);

} // namespace platform::posix
