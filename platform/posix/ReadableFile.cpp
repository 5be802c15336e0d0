// The reader's opener on POSIX: open with O_NONBLOCK, so that a FIFO with no writer can't hold
// the open, then fstat on the descriptor (a name looked at first could be swapped before the
// open); a regular file is then read as any other, O_NONBLOCK taken off again, each read one
// that a stop signal ends (StoppableRead).
#include "../ReadableFile.h"
#include "FileKind.h"
#include "StoppableRead.h"

#include "../OpenError.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

struct ReadableFile::Handle {
    int fd = -1;
    StopFlag stop;
    ~Handle() {
        if (fd >= 0) close(fd);
    }
};

namespace {

FileIdentity::Kind KindOf(mode_t mode) {
    return posix::KindOfMode(mode);
}

bool Fail(std::string& error) {
    error = std::strerror(errno);
    return false;
}

} // namespace

ReadableFile::ReadableFile(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
ReadableFile::~ReadableFile() = default;

ReadableFile::Opening ReadableFile::Open(const std::string& path,
                                         std::unique_ptr<ReadableFile>& file, StopFlag stop) {
    file.reset();
    Opening opening;
    auto handle = std::make_unique<Handle>();
    handle->stop = stop;
    do
        handle->fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    while (handle->fd < 0 && errno == EINTR);
    if (handle->fd < 0) {
        opening.status = errno == ENOENT || errno == ENOTDIR ? Status::Missing : Status::Failed;
        opening.why = std::strerror(errno);
        return opening;
    }
    struct stat facts {};
    if (fstat(handle->fd, &facts) != 0) {
        opening.why = std::strerror(errno);
        return opening;
    }
    opening.kind = KindOf(facts.st_mode);
    if (opening.kind != FileIdentity::Kind::Regular) {
        opening.status = Status::NotAFile;
        return opening;
    }
    const int flags = fcntl(handle->fd, F_GETFL);
    if (flags >= 0) fcntl(handle->fd, F_SETFL, flags & ~O_NONBLOCK);
    opening.status = Status::Opened;
    file.reset(new ReadableFile(std::move(handle)));
    return opening;
}

bool ReadableFile::Size(uint64_t& size, std::string& error) {
    struct stat facts {};
    if (fstat(handle_->fd, &facts) != 0) return Fail(error);
    size = static_cast<uint64_t>(facts.st_size);
    return true;
}

bool ReadableFile::Read(char* buffer, size_t size, size_t& got, std::string& error) {
    switch (posix::ReadUnlessStopped(handle_->fd, buffer, size, got, handle_->stop)) {
    case posix::ReadEnd::Done:
        return true;
    case posix::ReadEnd::Stopped:
        error = "stopped";
        return false;
    case posix::ReadEnd::Failed:
        break;
    }
    return Fail(error);
}

bool ReadableFile::ReadAt(uint64_t offset, char* buffer, size_t size, size_t& got,
                          std::string& error) {
    got = 0;
    if (lseek(handle_->fd, static_cast<off_t>(offset), SEEK_SET) < 0) return Fail(error);
    while (got < size) {
        size_t part = 0;
        if (!Read(buffer + got, size - got, part, error)) return false;
        if (part == 0) break;
        got += part;
    }
    return true;
}

} // namespace platform
