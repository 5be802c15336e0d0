// Atomic replacement and folders on POSIX: mkstemp beside the target, fsync, rename, fsync the
// folder so that the rename itself survives a power cut.
#include "Files.h"

#include "../OpenError.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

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

bool ReplaceFileAtomically(const std::string& path, const std::string& content,
                           std::string* error) {
    std::vector<char> temporary(path.begin(), path.end());
    const std::string suffix = ".tmp-XXXXXX";
    temporary.insert(temporary.end(), suffix.begin(), suffix.end());
    temporary.push_back('\0');
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return Fail(error, "cannot create a file beside " + path);
    // mkostemp makes it 0600; the files kept here are the user's, readable as any other.
    fchmod(fd, 0644);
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

namespace {

bool WriteAll(int fd, const std::string& data) {
    size_t written = 0;
    while (written < data.size()) {
        const ssize_t n = write(fd, data.data() + written, data.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        written += static_cast<size_t>(n);
    }
    return true;
}

// The bytes after the last line end of the open file, read from its end backwards.
std::string TornTail(int fd, off_t size) {
    std::string tail;
    char buffer[4096];
    for (off_t end = size; end > 0;) {
        const off_t start = end > static_cast<off_t>(sizeof buffer) ? end - sizeof buffer : 0;
        const ssize_t n = pread(fd, buffer, static_cast<size_t>(end - start), start);
        if (n <= 0) break;
        const std::string chunk(buffer, static_cast<size_t>(n));
        const size_t newline = chunk.rfind('\n');
        if (newline != std::string::npos) return chunk.substr(newline + 1) + tail;
        tail = chunk + tail;
        end = start;
    }
    return tail;
}

} // namespace

bool AppendLineDurably(const std::string& path, const std::string& line, std::string* torn,
                       std::string* error) {
    if (torn) torn->clear();
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return Fail(error, "cannot open " + path);
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || S_ISCHR(st.st_mode)) errno = EINVAL;
        Fail(error, path + " is not a plain file");
        close(fd);
        return false;
    }
    // Waits for another appender's one write and flush, which ends; never for ever.
    while (flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            Fail(error, "cannot lock " + path);
            close(fd);
            return false;
        }
    }
    bool ok = true;
    if (fstat(fd, &st) == 0 && st.st_size > 0) {
        char last = '\n';
        if (pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n') {
            const std::string tail = TornTail(fd, st.st_size);
            std::string asideError;
            std::string aside = tail + "\n";
            const int asideFd =
                open((path + ".torn").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
            ok = asideFd >= 0 && WriteAll(asideFd, aside) && fsync(asideFd) == 0;
            if (asideFd >= 0) close(asideFd);
            // Cut only once the torn bytes are safe elsewhere.
            if (ok) ok = ftruncate(fd, st.st_size - static_cast<off_t>(tail.size())) == 0;
            if (!ok) Fail(error, "cannot move the torn last line of " + path + " aside");
            if (ok && torn) *torn = tail;
        }
    }
    if (ok && fstat(fd, &st) == 0 && !(WriteAll(fd, line + "\n") && fsync(fd) == 0)) {
        ok = false;
        Fail(error, "cannot write " + path);
        // A line the disk took only part of is taken back: the file is as it was.
        const int why = errno;
        if (ftruncate(fd, st.st_size) == 0) fsync(fd);
        errno = why;
    }
    flock(fd, LOCK_UN);
    close(fd);
    return ok;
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
