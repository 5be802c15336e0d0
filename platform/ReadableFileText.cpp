// What the reader's opener says of a file it refuses, and the whole of a small file read
// through it: the same on every system.
#include "ReadableFile.h"

namespace platform {
namespace {

const char* KindText(FileIdentity::Kind kind) {
    switch (kind) {
    case FileIdentity::Kind::Folder:
        return "a folder";
    case FileIdentity::Kind::Fifo:
        return "a FIFO";
    case FileIdentity::Kind::Device:
        return "a device";
    // These kinds share the closing text, so Missing and Regular would also be called a special
    // file: the wording fits only a kind that was refused.
    case FileIdentity::Kind::Other:
    case FileIdentity::Kind::Missing:
    case FileIdentity::Kind::Regular:
        break;
    }
    return "a socket or another special file";
}

} // namespace

std::string NotAFileText(const std::string& path, FileIdentity::Kind kind) {
    return path + " is " + KindText(kind) + ", not a file this program reads";
}

ReadableFile::Opening ReadSmallFile(const std::string& path, size_t largest, std::string& text,
                                    bool& tooLarge, StopFlag stop) {
    text.clear();
    tooLarge = false;
    std::unique_ptr<ReadableFile> file;
    ReadableFile::Opening opening = ReadableFile::Open(path, file, stop);
    // Without a file there is nothing to read: the opener's status and reason go back unchanged.
    if (!file) return opening;
    char block[65536];
    for (size_t got = 0;;) {
        if (!file->Read(block, sizeof block, got, opening.why)) {
            // A read that fails once the stop flag is up counts as stopped, not as a file error.
            opening.status =
                stop.Raised() ? ReadableFile::Status::Stopped : ReadableFile::Status::Failed;
            return opening;
        }
        if (got == 0) return opening;
        text.append(block, got);
        // Checked after the append, so text never exceeds largest by more than one block: with
        // largest 100000, two full blocks make 131072 and end the read. Exactly largest bytes
        // still pass.
        if (text.size() > largest) {
            tooLarge = true;
            opening.status = ReadableFile::Status::Failed;
            return opening;
        }
    }
}

} // namespace platform
