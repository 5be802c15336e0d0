// The locked file on POSIX: flock on the whole file, pread, write with O_APPEND, fsync,
// ftruncate.
#include "../LockedFile.h"

#include "../OpenError.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace platform {

// Owns the descriptor and with it the lock. Each early return in Open relies on this destructor to
// close what was opened; -1 means there is nothing to release.
struct LockedFile::Handle {
    int fd = -1;
    ~Handle() {
        if (fd < 0) return;
        flock(fd, LOCK_UN);
        close(fd);
    }
};

namespace {

bool Fail(std::string& error, const std::string& what) {
    error = what + ": " + SystemErrorText(errno);
    return false;
}

} // namespace

LockedFile::LockedFile(std::string path, std::unique_ptr<Handle> handle)
    : path_(std::move(path)), handle_(std::move(handle)) {}

// Defined here, where Handle is a complete type, because unique_ptr needs the full definition to
// delete it.
LockedFile::~LockedFile() = default;

FileIdentity LockedFile::Identity() const {
    FileIdentity identity;
    struct stat facts {};
    if (fstat(handle_->fd, &facts) != 0) return identity;
    identity.kind = FileIdentity::Kind::Regular; // Open takes nothing else
    identity.volume = static_cast<uint64_t>(facts.st_dev);
    identity.index = static_cast<uint64_t>(facts.st_ino);
    return identity;
}

std::unique_ptr<LockedFile> LockedFile::OpenLocked(const std::string& path, std::string& error,
                                                   StopFlag stop, bool shared) {
    auto handle = std::make_unique<Handle>();
    // O_NONBLOCK: a FIFO in the file's place must not hold the open until a reader comes. A
    // shared lock is held, never written through (the running stations' lock): it is taken on
    // the file opened for reading, as flock allows, so that a user who may not write it
    // (another user made it: a purge run as root) holds it too.
    const int access = shared ? O_RDONLY : O_RDWR | O_APPEND;
    handle->fd = open(path.c_str(), access | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644);
    if (handle->fd < 0) {
        Fail(error, "cannot open " + path);
        return nullptr;
    }
    struct stat st {};
    if (fstat(handle->fd, &st) != 0) {
        Fail(error, "cannot open " + path);
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        errno = EINVAL;
        Fail(error, path + " is not a plain file");
        return nullptr;
    }
    if (fcntl(handle->fd, F_SETFL, shared ? 0 : O_APPEND) != 0) {
        Fail(error, "cannot open " + path);
        return nullptr;
    }
    // Asked again every 0.2 ms rather than waited for: a lock another program keeps (for
    // ever, as the case may be) must neither hold the run past its bound nor outlast a stop.
    timespec since{};
    clock_gettime(CLOCK_MONOTONIC, &since);
    while (flock(handle->fd, (shared ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) {
            Fail(error, "cannot lock " + path);
            return nullptr;
        }
        if (stop.Raised()) {
            error = "stopped while waiting for " + path + ", which another program holds locked";
            return nullptr;
        }
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        if ((now.tv_sec - since.tv_sec) * 1000 + (now.tv_nsec - since.tv_nsec) / 1000000 >=
            LockWaitMs) {
            error = path + " has been held locked by another program for " +
                    std::to_string(LockWaitMs / 1000) + " s";
            return nullptr;
        }
        const timespec pause{0, 200000};
        nanosleep(&pause, nullptr);
    }
    return std::unique_ptr<LockedFile>(new LockedFile(path, std::move(handle)));
}

bool LockedFile::Size(uint64_t& size, std::string& error) {
    struct stat st {};
    if (fstat(handle_->fd, &st) != 0) return Fail(error, "cannot read the size of " + path_);
    size = static_cast<uint64_t>(st.st_size);
    return true;
}

// Reaching the end of the file is not an error: the call returns true with `got` below `size`, so
// callers must check `got`. pread leaves the file offset alone.
bool LockedFile::ReadAt(uint64_t offset, char* buffer, size_t size, size_t& got,
                        std::string& error) {
    got = 0;
    while (got < size) {
        const ssize_t n =
            pread(handle_->fd, buffer + got, size - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Fail(error, "cannot read " + path_);
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    return true;
}

// Loops because write may take only part of the data. On failure, the part already written stays
// in the file. Durability needs a separate Sync.
bool LockedFile::Append(const std::string& data, std::string& error) {
    size_t written = 0;
    while (written < data.size()) {
        const ssize_t n = write(handle_->fd, data.data() + written, data.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that returns 0 sets no errno, so one is supplied for Fail's message.
            if (n == 0) errno = EIO;
            return Fail(error, "cannot write " + path_);
        }
        written += static_cast<size_t>(n);
    }
    return true;
}

bool LockedFile::Sync(std::string& error) {
    if (fsync(handle_->fd) != 0) return Fail(error, "cannot flush " + path_);
    return true;
}

bool LockedFile::Truncate(uint64_t size, std::string& error) {
    if (ftruncate(handle_->fd, static_cast<off_t>(size)) != 0)
        return Fail(error, "cannot cut " + path_);
    return true;
}

} // namespace platform
