// The locked file on Windows: LockFileEx over the whole file, ReadFile and WriteFile at an
// offset, FlushFileBuffers, SetEndOfFile.
#include "../LockedFile.h"

#include "../OpenError.h"

#include <windows.h>

#include <algorithm>

namespace platform {

// Owns the open file and its lock, so dropping the object releases both. OpenLocked relies on
// this: each of its early returns just lets the handle go.
struct LockedFile::Handle {
    HANDLE file = INVALID_HANDLE_VALUE;
    // Stays zero so that locking and unlocking both name the range from byte 0; UnlockFileEx must
    // be given the same range that was locked.
    OVERLAPPED whole{};
    bool locked = false;
    ~Handle() {
        if (file == INVALID_HANDLE_VALUE) return;
        if (locked) UnlockFileEx(file, 0, MAXDWORD, MAXDWORD, &whole);
        CloseHandle(file);
    }
};

namespace {

// Reads the thread's last error, so call it before any other Windows call can overwrite that code.
bool Fail(std::string& error, const std::string& what) {
    error = what + ": " + SystemErrorText(static_cast<long>(GetLastError()));
    return false;
}

// Splits a 64-bit offset into the two halves Windows takes: 0x100000005 gives Offset 5 and
// OffsetHigh 1.
OVERLAPPED At(uint64_t offset) {
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    where.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return where;
}

} // namespace

LockedFile::LockedFile(std::string path, std::unique_ptr<Handle> handle)
    : path_(std::move(path)), handle_(std::move(handle)) {}

LockedFile::~LockedFile() = default;

// If the query fails, the identity comes back as default-constructed, with no error text.
FileIdentity LockedFile::Identity() const {
    FileIdentity identity;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle_->file, &info)) return identity;
    identity.kind = FileIdentity::Kind::Regular; // Open takes nothing else
    identity.volume = info.dwVolumeSerialNumber;
    identity.index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return identity;
}

// Creates the file empty if it is missing, even for a shared lock. On failure it returns null with
// the reason in error.
std::unique_ptr<LockedFile> LockedFile::OpenLocked(const std::string& path, std::string& error,
                                                   StopFlag stop, bool shared) {
    auto handle = std::make_unique<Handle>();
    // FILE_SHARE_DELETE: a purge renames its new journal over the one whose lock it holds. A
    // shared lock is held, never written through: read access is all it takes.
    handle->file = CreateFileA(path.c_str(), shared ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle->file == INVALID_HANDLE_VALUE) {
        Fail(error, "cannot open " + path);
        return nullptr;
    }
    if (GetFileType(handle->file) != FILE_TYPE_DISK) {
        // GetFileType succeeded here, so an error code is set by hand for Fail to put into words.
        SetLastError(ERROR_INVALID_FUNCTION);
        Fail(error, path + " is not a plain file");
        return nullptr;
    }
    // Asked again each millisecond rather than waited for: a lock another program keeps (for
    // ever, as the case may be) must neither hold the run past its bound nor outlast a stop.
    const ULONGLONG since = GetTickCount64();
    while (!LockFileEx(handle->file,
                       (shared ? 0 : LOCKFILE_EXCLUSIVE_LOCK) | LOCKFILE_FAIL_IMMEDIATELY, 0,
                       MAXDWORD, MAXDWORD, &handle->whole)) {
        // These two codes mean that the lock is held elsewhere; anything else won't pass by
        // waiting and ends the attempt at once.
        if (GetLastError() != ERROR_LOCK_VIOLATION && GetLastError() != ERROR_IO_PENDING) {
            Fail(error, "cannot lock " + path);
            return nullptr;
        }
        if (stop.Raised()) {
            error = "stopped while waiting for " + path + ", which another program holds locked";
            return nullptr;
        }
        if (GetTickCount64() - since >= static_cast<ULONGLONG>(LockWaitMs)) {
            error = path + " has been held locked by another program for " +
                    std::to_string(LockWaitMs / 1000) + " s";
            return nullptr;
        }
        Sleep(1);
    }
    // Set only once the lock is held, so that the destructor of a failed attempt closes the file
    // without unlocking it.
    handle->locked = true;
    return std::unique_ptr<LockedFile>(new LockedFile(path, std::move(handle)));
}

bool LockedFile::Size(uint64_t& size, std::string& error) {
    LARGE_INTEGER s{};
    if (!GetFileSizeEx(handle_->file, &s)) return Fail(error, "cannot read the size of " + path_);
    size = static_cast<uint64_t>(s.QuadPart);
    return true;
}

// Reaching the end of the file is a success with got below size, so callers must check got. After
// an error, got still counts the bytes read before it.
bool LockedFile::ReadAt(uint64_t offset, char* buffer, size_t size, size_t& got,
                        std::string& error) {
    got = 0;
    while (got < size) {
        OVERLAPPED where = At(offset + got);
        DWORD read = 0;
        // A single read takes a 32-bit count, so large requests go in pieces of at most 1 GiB: 2.5
        // GiB takes at least three reads.
        const DWORD want = static_cast<DWORD>(std::min<size_t>(size - got, 1u << 30));
        if (!ReadFile(handle_->file, buffer + got, want, &read, &where)) {
            if (GetLastError() == ERROR_HANDLE_EOF) break;
            return Fail(error, "cannot read " + path_);
        }
        if (read == 0) break;
        got += read;
    }
    return true;
}

// The end is measured once and each piece is placed after the last. An error part way leaves the
// earlier pieces in the file, and nothing is flushed until Sync.
bool LockedFile::Append(const std::string& data, std::string& error) {
    uint64_t end = 0;
    if (!Size(end, error)) return false;
    size_t written = 0;
    while (written < data.size()) {
        OVERLAPPED where = At(end + written);
        DWORD n = 0;
        const DWORD want = static_cast<DWORD>(std::min<size_t>(data.size() - written, 1u << 30));
        // A write of zero bytes counts as failure, as the loop would otherwise never advance.
        if (!WriteFile(handle_->file, data.data() + written, want, &n, &where) || n == 0)
            return Fail(error, "cannot write " + path_);
        written += n;
    }
    return true;
}

bool LockedFile::Sync(std::string& error) {
    if (!FlushFileBuffers(handle_->file)) return Fail(error, "cannot flush " + path_);
    return true;
}

bool LockedFile::Truncate(uint64_t size, std::string& error) {
    LARGE_INTEGER to{};
    to.QuadPart = static_cast<LONGLONG>(size);
    // SetEndOfFile cuts at the file pointer, so the pointer must move first. ReadAt and Append
    // pass their own offsets and don't depend on where it is left.
    if (!SetFilePointerEx(handle_->file, to, nullptr, FILE_BEGIN) || !SetEndOfFile(handle_->file))
        return Fail(error, "cannot cut " + path_);
    return true;
}

} // namespace platform
