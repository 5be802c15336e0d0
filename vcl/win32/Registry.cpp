// The registry on Windows: advapi32. Loading asks only for read access, which every user has;
// saving asks for full access, and a 32-bit program without an execution level in its manifest
// is redirected by registry virtualization when HKEY_LOCAL_MACHINE is not writable for it. Both
// builds use the registry's 32-bit view: the release is a 32-bit program, whose keys on 64-bit
// Windows live under WOW6432Node, and the x86-64 build must find what it remembered.
#include "vcl/Registry.h"

#include <windows.h>

namespace vcl {
namespace {

HKEY RootHandle(RootKey root) {
    return root == RootKey::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

class Win32RegistryStore final : public RegistryStore {
public:
    ~Win32RegistryStore() override { Close(); }

    bool Open(RootKey root, const std::string& path, bool create, RegistryAccess access) override {
        Close();
        const REGSAM sam =
            (access == RegistryAccess::Read ? KEY_READ : KEY_ALL_ACCESS) | KEY_WOW64_32KEY;
        LONG result = create ? RegCreateKeyExA(RootHandle(root), path.c_str(), 0, nullptr, 0, sam,
                                               nullptr, &key_, nullptr)
                             : RegOpenKeyExA(RootHandle(root), path.c_str(), 0, sam, &key_);
        if (result != ERROR_SUCCESS) key_ = nullptr;
        return key_ != nullptr;
    }

    void Close() override {
        if (key_) RegCloseKey(key_);
        key_ = nullptr;
    }

    bool ValueExists(const std::string& name) override {
        return key_ && RegQueryValueExA(key_, name.c_str(), nullptr, nullptr, nullptr, nullptr) ==
                           ERROR_SUCCESS;
    }

    bool ReadDword(const std::string& name, int32_t& value) override {
        DWORD type = 0, data = 0, size = sizeof data;
        if (!key_ || RegQueryValueExA(key_, name.c_str(), nullptr, &type,
                                      reinterpret_cast<BYTE*>(&data), &size) != ERROR_SUCCESS)
            return false;
        if (type != REG_DWORD || size != sizeof data) return false;
        value = static_cast<int32_t>(data);
        return true;
    }

    bool WriteDword(const std::string& name, int32_t value) override {
        DWORD data = static_cast<DWORD>(value);
        return key_ &&
               RegSetValueExA(key_, name.c_str(), 0, REG_DWORD,
                              reinterpret_cast<const BYTE*>(&data), sizeof data) == ERROR_SUCCESS;
    }

private:
    HKEY key_ = nullptr;
};

} // namespace

std::unique_ptr<RegistryStore> NewRegistryStore() {
    return std::make_unique<Win32RegistryStore>();
}

} // namespace vcl
