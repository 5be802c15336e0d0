// Atomic replacement and folders on Windows: a uniquely named file beside the target, flushed,
// then moved over it with MOVEFILE_WRITE_THROUGH.
#include "../Files.h"

#include "../OpenError.h"

#include <windows.h>

namespace platform {
namespace {

bool Fail(std::string* error, const std::string& what) {
    if (error) *error = what + ": " + SystemErrorText(static_cast<long>(GetLastError()));
    return false;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

} // namespace

bool ReplaceFileAtomically(const std::string& path, const std::string& content,
                           std::string* error) {
    char temporary[MAX_PATH] = {};
    if (GetTempFileNameA(FolderOf(path).c_str(), "kic", 0, temporary) == 0)
        return Fail(error, "cannot create a file beside " + path);
    HANDLE file = CreateFileA(temporary, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DeleteFileA(temporary);
        return Fail(error, "cannot create a file beside " + path);
    }
    DWORD written = 0;
    const bool ok =
        WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr) &&
        written == content.size() && FlushFileBuffers(file);
    const DWORD why = GetLastError();
    CloseHandle(file);
    if (!ok) {
        DeleteFileA(temporary);
        SetLastError(why);
        return Fail(error, "cannot write " + std::string(temporary));
    }
    if (!MoveFileExA(temporary, path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD moveError = GetLastError();
        DeleteFileA(temporary);
        SetLastError(moveError);
        return Fail(error, "cannot replace " + path);
    }
    return true;
}

namespace {

bool WriteAt(HANDLE file, LONGLONG at, const std::string& data) {
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(at & 0xFFFFFFFF);
    where.OffsetHigh = static_cast<DWORD>(at >> 32);
    DWORD written = 0;
    return WriteFile(file, data.data(), static_cast<DWORD>(data.size()), &written, &where) &&
           written == data.size();
}

bool ReadAt(HANDLE file, LONGLONG at, char* buffer, DWORD size, DWORD& read) {
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(at & 0xFFFFFFFF);
    where.OffsetHigh = static_cast<DWORD>(at >> 32);
    return ReadFile(file, buffer, size, &read, &where) != 0;
}

bool CutAt(HANDLE file, LONGLONG size) {
    LARGE_INTEGER to{};
    to.QuadPart = size;
    return SetFilePointerEx(file, to, nullptr, FILE_BEGIN) && SetEndOfFile(file);
}

// The bytes after the last line end of the open file, read from its end backwards.
std::string TornTail(HANDLE file, LONGLONG size) {
    std::string tail;
    char buffer[4096];
    for (LONGLONG end = size; end > 0;) {
        const LONGLONG start = end > static_cast<LONGLONG>(sizeof buffer) ? end - sizeof buffer : 0;
        DWORD read = 0;
        if (!ReadAt(file, start, buffer, static_cast<DWORD>(end - start), read) || read == 0) break;
        const std::string chunk(buffer, read);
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
    HANDLE file =
        CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return Fail(error, "cannot open " + path);
    if (GetFileType(file) != FILE_TYPE_DISK) {
        SetLastError(ERROR_INVALID_FUNCTION);
        Fail(error, path + " is not a plain file");
        CloseHandle(file);
        return false;
    }
    // The whole file, exclusively: another appender's one write and flush end, so this wait
    // does too.
    OVERLAPPED whole{};
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) {
        Fail(error, "cannot lock " + path);
        CloseHandle(file);
        return false;
    }
    bool ok = true;
    LARGE_INTEGER size{};
    GetFileSizeEx(file, &size);
    char last = '\n';
    DWORD read = 0;
    if (size.QuadPart > 0 && ReadAt(file, size.QuadPart - 1, &last, 1, read) && read == 1 &&
        last != '\n') {
        const std::string tail = TornTail(file, size.QuadPart);
        HANDLE aside = CreateFileA((path + ".torn").c_str(), FILE_APPEND_DATA, FILE_SHARE_READ,
                                   nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD written = 0;
        const std::string kept = tail + "\n";
        ok = aside != INVALID_HANDLE_VALUE &&
             WriteFile(aside, kept.data(), static_cast<DWORD>(kept.size()), &written, nullptr) &&
             written == kept.size() && FlushFileBuffers(aside);
        if (aside != INVALID_HANDLE_VALUE) CloseHandle(aside);
        // Cut only once the torn bytes are safe elsewhere.
        if (ok) ok = CutAt(file, size.QuadPart - static_cast<LONGLONG>(tail.size()));
        if (!ok) Fail(error, "cannot move the torn last line of " + path + " aside");
        if (ok && torn) *torn = tail;
        if (ok) size.QuadPart -= static_cast<LONGLONG>(tail.size());
    }
    if (ok && !(WriteAt(file, size.QuadPart, line + "\n") && FlushFileBuffers(file))) {
        ok = false;
        Fail(error, "cannot write " + path);
        // A line the disk took only part of is taken back: the file is as it was.
        if (CutAt(file, size.QuadPart)) FlushFileBuffers(file);
    }
    UnlockFileEx(file, 0, MAXDWORD, MAXDWORD, &whole);
    CloseHandle(file);
    return ok;
}

bool MakeDirectories(const std::string& path, std::string* error) {
    for (size_t at = path.find_first_of("\\/");; at = path.find_first_of("\\/", at + 1)) {
        const std::string part = path.substr(0, at);
        // Nothing to make for a drive ("C:") or the root.
        const bool root = part.empty() || part.back() == ':';
        if (!root && !CreateDirectoryA(part.c_str(), nullptr)) {
            const DWORD why = GetLastError();
            const DWORD attributes = GetFileAttributesA(part.c_str());
            if (why != ERROR_ALREADY_EXISTS || (attributes != INVALID_FILE_ATTRIBUTES &&
                                                !(attributes & FILE_ATTRIBUTE_DIRECTORY))) {
                SetLastError(why == ERROR_ALREADY_EXISTS ? ERROR_DIRECTORY : why);
                return Fail(error, "cannot create " + part);
            }
        }
        if (at == std::string::npos) return true;
    }
}

} // namespace platform
