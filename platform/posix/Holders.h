// Who else has a device open, found the way fuser finds it: through each process's open files
// under /proc. Processes of other users are only visible with the rights to see them, so the
// answer is a best effort; a process it can't look into is not reported.
#pragma once

#include <string>
#include <vector>

namespace platform::posix {

struct DeviceHolder {
    int pid;
    std::string name; // the process's command name
};

// The processes other than this one that have the character device at `path` open. For a
// pseudo-terminal, the process holding its master (the program at the other end of the line,
// which may keep the slave open too) is not a competitor and is not reported.
std::vector<DeviceHolder> OtherHolders(const std::string& path, const std::string& proc = "/proc");

} // namespace platform::posix
