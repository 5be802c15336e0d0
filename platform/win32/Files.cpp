// Atomic replacement and folders on Windows: a uniquely named file beside the target, flushed,
// then moved over it with MOVEFILE_WRITE_THROUGH.
#include "../Files.h"

#include "../OpenError.h"

#include <windows.h>

namespace platform {
namespace {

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

// Readers of the path see the old content or the new, never a part: the target is not touched
// until the final move. Each failure after the temporary file exists deletes it again.
bool ReplaceFileAtomically(const std::string& path, const std::string& content,
                           std::string* error) {
    char temporary[MAX_PATH] = {};
    // With 0 as its number, the call picks an unused name and creates the file, which reserves it.
    // Staying in the target's folder keeps the final move on one volume.
    if (GetTempFileNameA(FolderOf(path).c_str(), "kic", 0, temporary) == 0)
        return Fail(error, "cannot create a file beside " + path);
    HANDLE file = CreateFileA(temporary, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DeleteFileA(temporary);
        return Fail(error, "cannot create a file beside " + path);
    }
    DWORD written = 0;
    // Content too long for a DWORD is cut by the cast, so the count differs from the size and the
    // target is left alone. The flush comes before the move, so the new name does not lead to
    // unwritten data.
    const bool ok =
        WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr) &&
        written == content.size() && FlushFileBuffers(file);
    // Saved at once, because closing and deleting may overwrite it before Fail reads it.
    const DWORD why = GetLastError();
    // The handle shares nothing, so the move would be refused while it is open.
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
namespace {

// Names Windows keeps for devices in every folder: CON, PRN, AUX, NUL, COM1-9, LPT1-9, with any
// extension.
bool DeviceName(const std::string& path) {
    // These prefixes bypass normal name parsing, so such paths are refused whatever follows.
    if (path.rfind("\\\\.\\", 0) == 0 || path.rfind("\\\\?\\", 0) == 0) return true;
    std::string name = path.substr(
        path.find_last_of("\\/:") == std::string::npos ? 0 : path.find_last_of("\\/:") + 1);
    // The extension goes first, then the spaces before it: C:\logs\com1 .txt becomes com1 with a
    // space, then com1, then COM1, and is refused.
    if (const size_t dot = name.find('.'); dot != std::string::npos) name.resize(dot);
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    for (char& c : name)
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    if (name == "CON" || name == "PRN" || name == "AUX" || name == "NUL" || name == "CONIN$" ||
        name == "CONOUT$")
        return true;
    // The length check lets COM10 through as an ordinary name.
    return name.size() == 4 && (name.rfind("COM", 0) == 0 || name.rfind("LPT", 0) == 0) &&
           name[3] >= '1' && name[3] <= '9';
}

} // namespace

// On true, resolved holds the path to write; on false, why holds the reason. The device check runs
// first, so a device name is never queried as a file.
bool CheckWriteTarget(const std::string& path, std::string& resolved, std::string& why) {
    resolved = path;
    if (DeviceName(path)) {
        why = path + " is a device, not a file this program may write";
        return false;
    }
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return true; // a new name
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        why = path + " is a folder, not a file this program may write";
        return false;
    }
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        // A link: what it leads to is written.
        HANDLE file = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        // A link that cannot be opened leaves resolved as the path given.
        if (file != INVALID_HANDLE_VALUE) {
            char target[MAX_PATH * 2] = {};
            const DWORD length = GetFinalPathNameByHandleA(file, target, sizeof target, 0);
            CloseHandle(file);
            // With too small a buffer the call returns the size it needs, so this test also
            // rejects a missing result.
            if (length > 0 && length < sizeof target) {
                resolved = target;
                if (resolved.rfind("\\\\?\\", 0) == 0) resolved = resolved.substr(4);
            }
        }
    }
    return true;
}

// Compares volume serial number and file index, so two spellings or two hard links of one file
// match. A path that cannot be opened, such as a missing file, matches nothing.
bool SameFile(const std::string& a, const std::string& b) {
    const auto facts = [](const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
        // Asking for no access and sharing everything lets this open files that others are using.
        HANDLE file =
            CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return false;
        const bool ok = GetFileInformationByHandle(file, &info) != 0;
        CloseHandle(file);
        return ok;
    };
    BY_HANDLE_FILE_INFORMATION one{}, other{};
    return facts(a, one) && facts(b, other) &&
           one.dwVolumeSerialNumber == other.dwVolumeSerialNumber &&
           one.nFileIndexHigh == other.nFileIndexHigh && one.nFileIndexLow == other.nFileIndexLow;
}

// Best effort: a file that cannot be deleted is left without a report.
void RemoveLeftoverTemporaries(const std::string& path) {
    // GetTempFileName's names beside the file: kicXXXX.tmp.
    const size_t slash = path.find_last_of("\\/");
    const std::string folder =
        slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    WIN32_FIND_DATAA found{};
    HANDLE search = FindFirstFileA((folder + "\\kic*.tmp").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    const auto ticks = [](const FILETIME& t) {
        return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    // 600,000,000 ticks. The age limit spares the temporary file of a replacement that is still
    // running.
    constexpr unsigned long long Minute = 60ull * 10000000ull; // in 100 ns
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
            ticks(now) - ticks(found.ftLastWriteTime) > Minute)
            DeleteFileA((folder + "\\" + found.cFileName).c_str());
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

} // namespace platform
