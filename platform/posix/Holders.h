// Who else has a device open, found the way fuser finds it: through each process's open files
// under /proc. Processes of other users are only visible with the rights to see them, so the
// answer is a best effort; a process it can't look into is not reported.
#pragma once

#include <cstdint>
#include <functional>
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
// With `giveUpAtMs` (a MonotonicMilliseconds() time, 0 for none), the look ends there and tells
// what it found by then: it reads every process's files, and a machine may run many.
std::vector<DeviceHolder> OtherHolders(const std::string& path, const std::string& proc = "/proc",
                                       uint64_t giveUpAtMs = 0);

// How the opener looks for the holders of a device it opens: OtherHolders, unless a test looks
// instead to see when the opener asks.
using HolderScan = std::function<std::vector<DeviceHolder>(const std::string& path)>;

} // namespace platform::posix
