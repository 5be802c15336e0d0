// A file this program appends to under an exclusive lock on the whole file, which every writer
// of this program takes, so that two programs never mix their writes. Every call says whether it
// worked; a failure carries the OS's own words.
#pragma once

#include "FileIdentity.h"
#include "StopSignals.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

class LockedFile {
public:
    // Opens `path` for reading and appending (created when missing) and waits for its lock,
    // which another writer of this program holds only for its one write and flush. Null, with
    // the reason in `error`, when it could not be opened or locked, or is not a plain file (a
    // device, a FIFO); when another program has held the lock for LockWaitMs; or when `stop` is
    // raised while it waits.
    static std::unique_ptr<LockedFile> Open(const std::string& path, std::string& error,
                                            StopFlag stop = {}) {
        return OpenCurrent(path, error, stop, false);
    }
    // The same with a lock others may share, which keeps out only the one who asks for it
    // whole: the running stations' hold on a journal, which a purge may not rewrite under them.
    // A lock alone: a file this user may only read is opened for reading (on POSIX).
    static std::unique_ptr<LockedFile> OpenShared(const std::string& path, std::string& error,
                                                  StopFlag stop = {}) {
        return OpenCurrent(path, error, stop, true);
    }
    static constexpr int LockWaitMs = 10000;
    ~LockedFile(); // unlocks and closes
    LockedFile(const LockedFile&) = delete;
    LockedFile& operator=(const LockedFile&) = delete;

    // The file that was opened, by the system's identity (no place): what a name led to at the
    // open, which a check of the name before it cannot be sure of.
    FileIdentity Identity() const;
    bool Size(uint64_t& size, std::string& error);
    // Reads up to `size` bytes at `offset`; `got` is less only at the file's end.
    bool ReadAt(uint64_t offset, char* buffer, size_t size, size_t& got, std::string& error);
    // Writes all of `data` at the file's end.
    bool Append(const std::string& data, std::string& error);
    // Flushes what was written to the disk.
    bool Sync(std::string& error);
    // Cuts the file to `size` bytes.
    bool Truncate(uint64_t size, std::string& error);

private:
    // The lock of the file the name leads to once the lock is held (LockedFileCurrent.cpp, the
    // same on every platform).
    static std::unique_ptr<LockedFile> OpenCurrent(const std::string& path, std::string& error,
                                                   StopFlag stop, bool shared);
    // Opens the file and waits for its lock: one per platform.
    static std::unique_ptr<LockedFile> OpenLocked(const std::string& path, std::string& error,
                                                  StopFlag stop, bool shared);
    struct Handle;
    LockedFile(std::string path, std::unique_ptr<Handle> handle);
    std::string path_;
    std::unique_ptr<Handle> handle_;
};

} // namespace platform
