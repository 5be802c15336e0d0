// Atomic replacement and folders on POSIX: mkstemp beside the target, fsync, rename, fsync the
// folder so that the rename itself survives a power cut.
#include "Files.h"

#include "../OpenError.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <glob.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

// A replacement's temporary is the file's name, this, and six characters mkostemp picks.
constexpr const char* TemporarySuffix = ".tmp-";

bool Fail(std::string* error, const std::string& what) {
    if (error) *error = what + ": " + SystemErrorText(errno);
    return false;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

namespace {

// `like`: the file whose mode and owner the new one takes; none: the user's own, readable.
bool Replace(const std::string& path, const std::string& content, std::string* error,
             const struct stat* like) {
    std::vector<char> temporary(path.begin(), path.end());
    const std::string suffix = std::string(TemporarySuffix) + "XXXXXX";
    temporary.insert(temporary.end(), suffix.begin(), suffix.end());
    temporary.push_back('\0');
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return Fail(error, "cannot create a file beside " + path);
    // mkostemp makes it 0600; the files kept here are the user's, readable as any other.
    fchmod(fd, like ? like->st_mode & 07777 : 0644);
    // An owner that can't be kept (another user's file) refuses the replacement: a file of
    // theirs that became ours would lock them out of it.
    if (like && (like->st_uid != geteuid() || like->st_gid != getegid()) &&
        fchown(fd, like->st_uid, like->st_gid) != 0) {
        Fail(error, "cannot give the new " + path + " the owner the old one has");
        close(fd);
        unlink(temporary.data());
        return false;
    }
    size_t written = 0;
    while (written < content.size()) {
        const ssize_t n = write(fd, content.data() + written, content.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            Fail(error, "cannot write " + std::string(temporary.data()));
            close(fd);
            unlink(temporary.data());
            return false;
        }
        written += static_cast<size_t>(n);
    }
    if (fsync(fd) != 0) {
        Fail(error, "cannot flush " + std::string(temporary.data()));
        close(fd);
        unlink(temporary.data());
        return false;
    }
    if (close(fd) != 0 || rename(temporary.data(), path.c_str()) != 0) {
        Fail(error, "cannot replace " + path);
        unlink(temporary.data());
        return false;
    }
    const int folder = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        fsync(folder); // some file systems refuse it; the rename has happened all the same
        close(folder);
    }
    return true;
}

} // namespace

bool ReplaceFileAtomically(const std::string& path, const std::string& content,
                           std::string* error) {
    return Replace(path, content, error, nullptr);
}

bool ReplaceFileKeepingAccess(const std::string& path, const std::string& content,
                              std::string* error) {
    struct stat old {};
    if (stat(path.c_str(), &old) != 0) return Fail(error, "cannot read who may use " + path);
    return Replace(path, content, error, &old);
}

bool MakeDirectories(const std::string& path, std::string* error) {
    for (size_t slash = 1; slash != std::string::npos;) {
        slash = path.find('/', slash + 1);
        const std::string part = path.substr(0, slash);
        if (mkdir(part.c_str(), 0755) == 0) continue;
        if (errno != EEXIST) return Fail(error, "cannot create " + part);
        // Something is there already: it must be a folder (or lead to one).
        struct stat st {};
        if (stat(part.c_str(), &st) != 0) return Fail(error, "cannot create " + part);
        if (!S_ISDIR(st.st_mode)) {
            errno = ENOTDIR;
            return Fail(error, "cannot create " + part);
        }
    }
    return true;
}

namespace posix {

std::string ReadLink(const std::string& path) {
    std::vector<char> target(4096);
    const ssize_t n = readlink(path.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<size_t>(n) >= target.size()) return {};
    return std::string(target.data(), static_cast<size_t>(n));
}

} // namespace posix
} // namespace platform

namespace platform {

bool IsReplacementTemporary(const std::string& name, const std::string& path) {
    const std::string start = path + TemporarySuffix;
    return name.size() == start.size() + 6 && name.compare(0, start.size(), start) == 0 &&
           name.find('/', start.size()) == std::string::npos;
}

void RemoveLeftoverTemporaries(const std::string& path) {
    glob_t found{};
    if (glob((path + TemporarySuffix + "??????").c_str(), GLOB_NOSORT | GLOB_NOESCAPE, nullptr,
             &found) == 0) {
        const time_t minuteAgo = time(nullptr) - 60;
        for (size_t i = 0; i < found.gl_pathc; ++i) {
            struct stat facts {};
            if (lstat(found.gl_pathv[i], &facts) == 0 && S_ISREG(facts.st_mode) &&
                facts.st_mtime < minuteAgo)
                unlink(found.gl_pathv[i]);
        }
    }
    globfree(&found);
}

} // namespace platform
