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
