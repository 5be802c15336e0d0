// Atomic replacement and folders on Windows: a uniquely named file beside the target, flushed,
// then moved over it with MOVEFILE_WRITE_THROUGH.
#include "../Files.h"

#include "../OpenError.h"

#include <cctype>
#include <windows.h>

namespace platform {
namespace {

// GetTempFileName's prefix for a replacement's temporary, beside the file it replaces.
constexpr const char* TemporaryPrefix = "kic";

// Returns false so that callers can fail in one statement. It reads the thread's last error, which
// any call made since the failure may have replaced.
bool Fail(std::string* error, const std::string& what) {
    if (error) *error = what + ": " + SystemErrorText(static_cast<long>(GetLastError()));
    return false;
}

// C:\d\a.txt gives C:\d, and a bare a.txt gives the current directory.
std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

} // namespace

bool ReplaceFileAtomically(const std::string& path, const std::string& content,
                           std::string* error) {
    char temporary[MAX_PATH] = {};
    if (GetTempFileNameA(FolderOf(path).c_str(), TemporaryPrefix, 0, temporary) == 0)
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

// Creates each prefix of the path in turn. For C:\a\b these are C:, which is skipped, then C:\a,
// then the whole path when no separator is left. An empty path succeeds and makes nothing.
bool MakeDirectories(const std::string& path, std::string* error) {
    for (size_t at = path.find_first_of("\\/");; at = path.find_first_of("\\/", at + 1)) {
        const std::string part = path.substr(0, at);
        // Nothing to make for a drive ("C:") or the root.
        const bool root = part.empty() || part.back() == ':';
        if (!root && !CreateDirectoryA(part.c_str(), nullptr)) {
            // Taken before the attribute query, which can set its own error.
            const DWORD why = GetLastError();
            const DWORD attributes = GetFileAttributesA(part.c_str());
            // A folder that already exists is no failure, but a file of that name is.
            if (why != ERROR_ALREADY_EXISTS || (attributes != INVALID_FILE_ATTRIBUTES &&
                                                !(attributes & FILE_ATTRIBUTE_DIRECTORY))) {
                // Already exists would mislead when a file stands in the way, so the message says
                // the name is not a directory.
                SetLastError(why == ERROR_ALREADY_EXISTS ? ERROR_DIRECTORY : why);
                return Fail(error, "cannot create " + part);
            }
        }
        if (at == std::string::npos) return true;
    }
}

} // namespace platform

namespace platform {

// The new file takes the access its folder gives, inherited as the old one's was when it was
// made; access given to the old file by hand is not carried over.
bool ReplaceFileKeepingAccess(const std::string& path, const std::string& content,
                              std::string* error) {
    return ReplaceFileAtomically(path, content, error);
}

bool IsReplacementTemporary(const std::string& name, const std::string& path) {
    // GetTempFileName's names beside the file: the prefix, up to four hex digits, ".tmp".
    const size_t slash = name.find_last_of("\\/"), pathSlash = path.find_last_of("\\/");
    if (slash == std::string::npos || pathSlash == std::string::npos) return false;
    std::string base = name.substr(slash + 1);
    for (char& c : base)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    const std::string prefix = TemporaryPrefix, end = ".tmp";
    if (name.compare(0, slash, path, 0, pathSlash) != 0 ||
        base.size() <= prefix.size() + end.size() || base.size() > prefix.size() + 4 + end.size() ||
        base.rfind(prefix, 0) != 0 || base.compare(base.size() - end.size(), end.size(), end) != 0)
        return false;
    for (size_t i = prefix.size(); i < base.size() - end.size(); ++i)
        if (!std::isxdigit(static_cast<unsigned char>(base[i]))) return false;
    return true;
}

void RemoveLeftoverTemporaries(const std::string& path) {
    // GetTempFileName's names beside the file: kicXXXX.tmp.
    const size_t slash = path.find_last_of("\\/");
    const std::string folder =
        slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    WIN32_FIND_DATAA found{};
    HANDLE search = FindFirstFileA((folder + "\\" + TemporaryPrefix + "*.tmp").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    const auto ticks = [](const FILETIME& t) {
        return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    constexpr unsigned long long Minute = 60ull * 10000000ull; // in 100 ns
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
            ticks(now) - ticks(found.ftLastWriteTime) > Minute)
            DeleteFileA((folder + "\\" + found.cFileName).c_str());
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

} // namespace platform
