/*
 * Finds the processes holding a character device by comparing device numbers, so another name for
 * the same device also matches. OtherHolders stats the path, walks the numeric folders under
 * `proc`, and looks through their fd links. For a pseudo-terminal slave, IsMasterOf reads fdinfo
 * to recognise the process at the other end, which is left out. A path that can't be read or is no
 * character device gives an empty list.
 */
#include "Holders.h"
#include "../Clock.h"
#include "../ParseDecimal.h"
#include "Files.h"

#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace platform::posix {
namespace {

// Unix98 pseudo-terminal slaves have majors 136 to 143.
constexpr unsigned FirstPtySlaveMajor = 136, LastPtySlaveMajor = 143;

bool IsMasterOf(const std::string& fdInfo, long ptyIndex) {
    std::ifstream in(fdInfo);
    std::string key;
    long index = -1;
    while (in >> key)
        if (key == "tty-index:" && in >> index) return index == ptyIndex;
    return false;
}

} // namespace

std::vector<DeviceHolder> OtherHolders(const std::string& path, const std::string& proc,
                                       uint64_t giveUpAtMs) {
    std::vector<DeviceHolder> holders;
    struct stat device {};
    if (stat(path.c_str(), &device) != 0 || !S_ISCHR(device.st_mode)) return holders;
    const unsigned major = ::major(device.st_rdev);
    // Major 137, minor 4 gives (137 - 136) * 256 + 4 = 260, the number fdinfo shows as tty-index;
    // -1 means no pseudo-terminal.
    const long ptyIndex =
        major >= FirstPtySlaveMajor && major <= LastPtySlaveMajor
            ? static_cast<long>((major - FirstPtySlaveMajor) * 256u + ::minor(device.st_rdev))
            : -1;
    DIR* processes = opendir(proc.c_str());
    if (!processes) return holders;
    const int self = static_cast<int>(getpid());
    while (dirent* p = readdir(processes)) {
        if (giveUpAtMs != 0 && MonotonicMilliseconds() >= giveUpAtMs) break;
        long pid = 0;
        if (!ParseDecimal(p->d_name, 1, 0x7FFFFFFF, pid) || pid == self) continue;
        const std::string base = proc + "/" + p->d_name;
        DIR* fds = opendir((base + "/fd").c_str());
        if (!fds) continue; // gone, or not ours to see
        bool holds = false, isPeer = false;
        while (dirent* f = readdir(fds)) {
            if (f->d_name[0] == '.') continue;
            const std::string fd = base + "/fd/" + f->d_name;
            const std::string target = ReadLink(fd);
            // Only device files are looked at: a stat of anything else could wait on a network
            // file system.
            if (target.compare(0, 5, "/dev/") != 0) continue;
            // Masters opened through ptmx share its device number, so only the index tells which
            // slave one belongs to.
            if (ptyIndex >= 0 && (target == "/dev/ptmx" || target == "/dev/pts/ptmx") &&
                IsMasterOf(base + "/fdinfo/" + f->d_name, ptyIndex))
                isPeer = true;
            struct stat open {};
            if (stat(fd.c_str(), &open) == 0 && S_ISCHR(open.st_mode) &&
                open.st_rdev == device.st_rdev)
                holds = true;
        }
        closedir(fds);
        // Decided after the whole fd list, since the master may be listed after the slave.
        if (!holds || isPeer) continue;
        std::string name;
        // If the process has ended by now, the name stays empty and the pid is still reported.
        std::getline(std::ifstream(base + "/comm"), name);
        holders.push_back({static_cast<int>(pid), name});
    }
    closedir(processes);
    return holders;
}

} // namespace platform::posix
