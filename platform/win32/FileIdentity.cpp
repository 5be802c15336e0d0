// File identities on Windows: the handle's volume serial and file index
// (GetFileInformationByHandle), its type (a console or a pipe), the final path for the place,
// lower-cased because the file system's names are not told apart by case.
#include "../FileIdentity.h"

#include <windows.h>

namespace platform {
namespace {

std::string Lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return text;
}

// Names Windows keeps for devices in every folder: CON, PRN, AUX, NUL, COM1-9, LPT1-9, with any
// extension.
bool DeviceName(const std::string& path) {
    if (path.rfind("\\\\.\\", 0) == 0 || path.rfind("\\\\?\\", 0) == 0) return true;
    const size_t last = path.find_last_of("\\/:");
    std::string name = Lower(path.substr(last == std::string::npos ? 0 : last + 1));
    if (const size_t dot = name.find('.'); dot != std::string::npos) name.resize(dot);
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    if (name == "con" || name == "prn" || name == "aux" || name == "nul" || name == "conin$" ||
        name == "conout$")
        return true;
    return name.size() == 4 && (name.rfind("com", 0) == 0 || name.rfind("lpt", 0) == 0) &&
           name[3] >= '1' && name[3] <= '9';
}

// An open handle on what `path` leads to, folders too; released when it goes.
class Opened {
public:
    explicit Opened(const std::string& path)
        : handle_(CreateFileA(path.c_str(), 0,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)) {}
    ~Opened() {
        if (Valid()) CloseHandle(handle_);
    }
    Opened(const Opened&) = delete;
    Opened& operator=(const Opened&) = delete;
    bool Valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE Get() const { return handle_; }
    // Where the handle's file is, every link followed, without the "\\?\" before it.
    std::string FinalPath() const {
        char path[MAX_PATH * 2] = {};
        const DWORD length = GetFinalPathNameByHandleA(handle_, path, sizeof path, 0);
        if (length == 0 || length >= sizeof path) return {};
        const std::string final(path, length);
        return final.rfind("\\\\?\\", 0) == 0 ? final.substr(4) : final;
    }

private:
    HANDLE handle_;
};

std::string FullPath(const std::string& path) {
    char full[MAX_PATH * 2] = {};
    const DWORD length = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    return length == 0 || length >= sizeof full ? path : std::string(full, length);
}

// Where a name nothing has yet would be made: its folder's final path, where it is there.
std::string PlaceOfNewName(const std::string& path) {
    std::string full = FullPath(path);
    const size_t slash = full.find_last_of("\\/");
    if (slash == std::string::npos) return full;
    const Opened folder(full.substr(0, slash));
    const std::string resolved = folder.Valid() ? folder.FinalPath() : std::string();
    if (resolved.empty()) return full;
    return resolved + (resolved.back() == '\\' ? "" : "\\") + full.substr(slash + 1);
}

} // namespace

FileIdentity IdentifyFile(const std::string& path) {
    FileIdentity identity;
    identity.writeThrough = path;
    if (DeviceName(path)) {
        identity.kind = FileIdentity::Kind::Device;
        identity.place = Lower(path);
        return identity;
    }
    const Opened file(path);
    if (!file.Valid()) {
        identity.place = Lower(PlaceOfNewName(path));
        return identity;
    }
    const DWORD type = GetFileType(file.Get());
    BY_HANDLE_FILE_INFORMATION info{};
    if (type == FILE_TYPE_CHAR) {
        identity.kind = FileIdentity::Kind::Device;
    } else if (type == FILE_TYPE_PIPE) {
        identity.kind = FileIdentity::Kind::Fifo;
    } else if (GetFileInformationByHandle(file.Get(), &info)) {
        identity.kind = info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY
                            ? FileIdentity::Kind::Folder
                            : FileIdentity::Kind::Regular;
        identity.volume = info.dwVolumeSerialNumber;
        identity.index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    } else {
        identity.kind = FileIdentity::Kind::Other;
    }
    const std::string final = file.FinalPath();
    identity.place = Lower(final.empty() ? FullPath(path) : final);
    // A link: what it leads to is written, and the link stays.
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
        !final.empty())
        identity.writeThrough = final;
    return identity;
}

} // namespace platform
