// The reader's opener on Windows: CreateFile never waits on a pipe (a busy one fails at once),
// and the open handle says what it is: a console or another device (FILE_TYPE_CHAR), a pipe,
// a folder (opened with FILE_FLAG_BACKUP_SEMANTICS so that it can be asked). What is left is a
// file on a disk, whose read no signal interrupts (Ctrl+C is handled on a thread of its own)
// and none waits on for data: there is no interrupted read for the stop flag to end.
#include "../ReadableFile.h"

#include "../OpenError.h"

#include <windows.h>

namespace platform {

struct ReadableFile::Handle {
    HANDLE handle = INVALID_HANDLE_VALUE;
    ~Handle() {
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
};

namespace {

std::string LastErrorText() {
    return SystemErrorText(static_cast<long>(GetLastError()));
}

bool Fail(std::string& error) {
    error = LastErrorText();
    return false;
}

} // namespace

ReadableFile::ReadableFile(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
ReadableFile::~ReadableFile() = default;

ReadableFile::Opening ReadableFile::Open(const std::string& path,
                                         std::unique_ptr<ReadableFile>& file, StopFlag /*stop*/) {
    file.reset();
    Opening opening;
    auto handle = std::make_unique<Handle>();
    handle->handle = CreateFileA(path.c_str(), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle->handle == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        opening.status = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND
                             ? Status::Missing
                             : Status::Failed;
        opening.why = SystemErrorText(static_cast<long>(code));
        return opening;
    }
    const DWORD type = GetFileType(handle->handle);
    BY_HANDLE_FILE_INFORMATION info{};
    if (type == FILE_TYPE_CHAR)
        opening.kind = FileIdentity::Kind::Device;
    else if (type == FILE_TYPE_PIPE)
        opening.kind = FileIdentity::Kind::Fifo;
    else if (type != FILE_TYPE_DISK || !GetFileInformationByHandle(handle->handle, &info))
        opening.kind = FileIdentity::Kind::Other;
    else
        opening.kind = info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY
                           ? FileIdentity::Kind::Folder
                           : FileIdentity::Kind::Regular;
    if (opening.kind != FileIdentity::Kind::Regular) {
        opening.status = Status::NotAFile;
        return opening;
    }
    opening.status = Status::Opened;
    file.reset(new ReadableFile(std::move(handle)));
    return opening;
}

bool ReadableFile::Size(uint64_t& size, std::string& error) {
    LARGE_INTEGER length{};
    if (!GetFileSizeEx(handle_->handle, &length)) return Fail(error);
    size = static_cast<uint64_t>(length.QuadPart);
    return true;
}

bool ReadableFile::Read(char* buffer, size_t size, size_t& got, std::string& error) {
    got = 0;
    DWORD read = 0;
    const DWORD part = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    if (!ReadFile(handle_->handle, buffer, part, &read, nullptr)) return Fail(error);
    got = read;
    return true;
}

bool ReadableFile::ReadAt(uint64_t offset, char* buffer, size_t size, size_t& got,
                          std::string& error) {
    got = 0;
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(handle_->handle, at, nullptr, FILE_BEGIN)) return Fail(error);
    while (got < size) {
        size_t part = 0;
        if (!Read(buffer + got, size - got, part, error)) return false;
        if (part == 0) break;
        got += part;
    }
    return true;
}

} // namespace platform
