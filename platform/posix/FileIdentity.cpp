// File identities on POSIX: lstat and readlink to follow a link by hand (a link to a name still
// to be made leads somewhere too), stat's device and inode, realpath for the place.
#include "FileKind.h"
#include "Files.h"

#include "../FileIdentity.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// As the kernel counts links followed before it gives up (ELOOP).
constexpr int MostLinks = 40;

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string Resolved(const std::string& path) {
    std::string place;
    if (char* real = realpath(path.c_str(), nullptr)) {
        place = real;
        std::free(real);
    }
    return place;
}

// Where a name nothing has yet would be made: its folder resolved, where the folder is there;
// else the name made absolute, its "." and ".." taken away.
std::string PlaceOfNewName(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (const std::string folder = Resolved(FolderOf(path)); !folder.empty() && !name.empty())
        return (folder == "/" ? "" : folder) + "/" + name;
    std::error_code ignored;
    return std::filesystem::absolute(path, ignored).lexically_normal().string();
}

FileIdentity::Kind KindOf(mode_t mode) {
    return posix::KindOfMode(mode);
}

} // namespace

FileIdentity IdentifyFile(const std::string& path) {
    FileIdentity identity;
    // The last link's target, followed a link at a time: realpath gives up on a link to a
    // name still to be made, which a writer makes all the same.
    std::string name = path;
    for (int links = 0; links < MostLinks; ++links) {
        struct stat facts {};
        if (lstat(name.c_str(), &facts) != 0 || !S_ISLNK(facts.st_mode)) break;
        const std::string target = posix::ReadLink(name);
        if (target.empty()) break;
        name = target[0] == '/' ? target : FolderOf(name) + "/" + target;
    }
    struct stat facts {};
    if (stat(name.c_str(), &facts) == 0) {
        identity.kind = KindOf(facts.st_mode);
        identity.volume = static_cast<uint64_t>(facts.st_dev);
        identity.index = static_cast<uint64_t>(facts.st_ino);
        identity.place = Resolved(name);
    }
    if (identity.place.empty()) identity.place = PlaceOfNewName(name);
    identity.writeThrough = name == path ? path : identity.place;
    return identity;
}

} // namespace platform
