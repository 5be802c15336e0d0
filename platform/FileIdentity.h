// What a name stands for on the file system, as the output guard compares them: the file it
// leads to (through every link), by the system's own identity, or for a name nothing has yet,
// the place it would be made at. Two names are the same file when either the identities or
// the places agree, however differently they are spelled.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

struct FileIdentity {
    enum class Kind {
        Missing, // a new name: nothing there yet (or nothing that can be looked at)
        Regular,
        Folder,
        Fifo,
        Device,
        Other // a socket, or what the system would not say
    } kind = Kind::Missing;
    // The file once it exists: device and inode (POSIX), volume serial and file index (Windows).
    uint64_t volume = 0, index = 0;
    // Where the name leads: its folder resolved, every link followed; in the form in which two
    // names of one place compare equal (on Windows, without regard to case).
    std::string place;
    // What a writer names to write through a link (where it leads), so that replacing the file
    // leaves the link in place; the name as given when it is no link.
    std::string writeThrough;
};

// The identity of `path`. A name that can't be looked at (a folder above it missing, a link
// that loops) is Missing: the writer that tries it says why it can't write.
FileIdentity IdentifyFile(const std::string& path);

// True when both identities are one file: the same file that exists, or the same place.
bool SameFile(const FileIdentity& a, const FileIdentity& b);

} // namespace platform
