// The registry on Linux: a per-user REGEDIT4 file, $XDG_CONFIG_HOME/kamplo-ic-test/registry.reg.
// HKEY_LOCAL_MACHINE lives there too: a machine-wide file would need root for a per-user tool.
// Every change is written to a temporary file that is then renamed over the old one, so a crash
// never leaves half a file.
#include "vcl/Registry.h"
#include "platform/ConfigHome.h"
#include "platform/Files.h"
#include "vcl/RegFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace vcl {
namespace {

std::string RegistryDirectory() {
    return platform::ProgramConfigDirectory();
}
std::string RegistryPath() {
    return RegistryDirectory() + "/registry.reg";
}

const char* RootName(RootKey root) {
    return root == RootKey::LocalMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
}

bool WriteAtomically(const std::string& path, const std::string& text) {
    return platform::MakeDirectories(RegistryDirectory()) &&
           platform::ReplaceFileAtomically(path, text);
}

class FileRegistryStore final : public RegistryStore {
public:
    bool Open(RootKey root, const std::string& path, bool create, RegistryAccess) override {
        if (!Load()) return false;
        key_ = std::string(RootName(root)) + (path.empty() ? "" : "\\" + path);
        if (file_.KeyExists(key_)) return true;
        if (!create) return false;
        file_.EnsureKey(key_);
        return Save();
    }

    void Close() override { key_.clear(); }

    bool ValueExists(const std::string& name) override {
        RegFileKey* key = file_.FindKey(key_);
        return key && key->Find(name);
    }

    bool ReadDword(const std::string& name, int32_t& value) override {
        RegFileKey* key = file_.FindKey(key_);
        RegFileValue* v = key ? key->Find(name) : nullptr;
        if (!v || v->type != RegFileValue::Type::Dword) return false;
        value = static_cast<int32_t>(v->dword);
        return true;
    }

    bool WriteDword(const std::string& name, int32_t value) override {
        // Read again first, so a change another program made since the open is kept.
        if (!Load()) return false;
        RegFileKey& key = file_.EnsureKey(key_);
        key.Set(RegFileValue{name, RegFileValue::Type::Dword, static_cast<uint32_t>(value), {}});
        return Save();
    }

private:
    // A missing file is an empty registry; an unreadable or malformed one opens nothing, and is
    // never overwritten.
    bool Load() {
        file_ = RegFile{};
        const std::string path = RegistryPath();
        struct stat st {};
        if (stat(path.c_str(), &st) != 0) {
            if (errno == ENOENT) return true;
            detail::ReportRegistryProblem(*this, path, std::strerror(errno));
            return false;
        }
        if (!S_ISREG(st.st_mode)) {
            detail::ReportRegistryProblem(*this, path, "not a file");
            return false;
        }
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            detail::ReportRegistryProblem(*this, path, std::strerror(errno));
            return false;
        }
        std::ostringstream text;
        text << in.rdbuf();
        if (in.bad()) {
            detail::ReportRegistryProblem(*this, path, std::strerror(errno));
            return false;
        }
        std::string error;
        if (file_.Parse(text.str(), error)) return true;
        detail::ReportRegistryProblem(*this, RegistryPath(), error);
        return false;
    }

    bool Save() { return WriteAtomically(RegistryPath(), file_.Format()); }

    RegFile file_;
    std::string key_;
};

} // namespace

std::unique_ptr<RegistryStore> NewRegistryStore() {
    return std::make_unique<FileRegistryStore>();
}

} // namespace vcl
