// A file this program reads (a plan, a profile, a journal, a run log, the files beside a
// journal): opened by one opener that takes regular files only. A FIFO, a device or a folder
// would be waited on for ever, or read for ever (a FIFO with no writer, /dev/zero), so the
// opener never waits on the open itself and asks the open handle, not the name, what it is.
// A regular file may still wait for data (/proc/kmsg): every file is opened with the stop
// flag, and a read a stop signal interrupts ends as stopped instead of waiting on.
#pragma once

#include "FileIdentity.h"
#include "StopSignals.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

class ReadableFile {
public:
    enum class Status {
        Opened,
        Missing,  // nothing by that name (or a folder above it missing)
        NotAFile, // a FIFO, a device, a folder, a socket: `kind` says which
        Failed,   // the OS's words in `why`
        Stopped   // ReadSmallFile: a stop signal ended the reading
    };
    struct Opening {
        Status status = Status::Failed;
        FileIdentity::Kind kind = FileIdentity::Kind::Missing;
        std::string why; // the OS's words, for Missing and Failed
    };

    // Opens `path` for reading when it is a regular file; `file` is null otherwise. Its reads
    // end as stopped when a signal interrupts one and `stop` is raised.
    static Opening Open(const std::string& path, std::unique_ptr<ReadableFile>& file,
                        StopFlag stop);
    ~ReadableFile(); // closes
    ReadableFile(const ReadableFile&) = delete;
    ReadableFile& operator=(const ReadableFile&) = delete;

    bool Size(uint64_t& size, std::string& error);
    // Reads up to `size` bytes from where the last read ended; `got` is 0 only at the end.
    // False with `error` "stopped" for a read a stop ended: the caller, which holds the flag,
    // tells it from a failure by the flag.
    bool Read(char* buffer, size_t size, size_t& got, std::string& error);
    // Reads up to `size` bytes at `offset`, and reads on from there; `got` is less only at the
    // file's end.
    bool ReadAt(uint64_t offset, char* buffer, size_t size, size_t& got, std::string& error);

private:
    struct Handle;
    explicit ReadableFile(std::unique_ptr<Handle> handle);
    std::unique_ptr<Handle> handle_;
};

// "PATH is a FIFO, not a file this program reads": why a file of `kind` is refused.
std::string NotAFileText(const std::string& path, FileIdentity::Kind kind);

// Reads the whole of a file of at most `largest` bytes into `text`, for the small files read
// whole (a plan, a profile, the marks beside a journal): Opened when it was read. A file larger
// than that is Failed with `tooLarge` set, read no further; one a stop ended is Stopped.
ReadableFile::Opening ReadSmallFile(const std::string& path, size_t largest, std::string& text,
                                    bool& tooLarge, StopFlag stop);

} // namespace platform
