// The registry class: keys under a root, typed values. On Windows the real registry; elsewhere
// a per-user text file in the REGEDIT4 format with the same typed values.
#pragma once

#include "Classes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace vcl {

enum class RootKey : uint32_t {
    CurrentUser,
    LocalMachine
}; // HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE
enum class RegistryAccess { AllAccess, Read };

class ERegistryException : public Exception {
public:
    using Exception::Exception;
};

using RegistryProblemHandler =
    std::function<void(const std::string& where, const std::string& problem)>;

// The storage behind TRegistry, one implementation per platform.
class RegistryStore {
public:
    // Who hears of a store that can't be used; empty: the application's handler.
    RegistryProblemHandler onProblem;
    virtual ~RegistryStore() = default;
    // Opens the key (creating it when `create`); false when it can't be opened with `access`.
    virtual bool Open(RootKey root, const std::string& path, bool create,
                      RegistryAccess access) = 0;
    virtual void Close() = 0;
    virtual bool ValueExists(const std::string& name) = 0;
    // False when the value is missing or not an integer.
    virtual bool ReadDword(const std::string& name, int32_t& value) = 0;
    virtual bool WriteDword(const std::string& name, int32_t value) = 0;
};

std::unique_ptr<RegistryStore> NewRegistryStore();

// Where the registry tells of a store it can't use (a registry file that can't be read or
// parsed: `where` is its path, `problem` what is wrong, with the line): the application's
// handler, set once at start-up, which hears of it once; the program says so to its user. A
// registry given a handler of its own tells that one instead. Without either nobody is told.
void OnRegistryProblem(RegistryProblemHandler handler);
namespace detail {
void ReportRegistryProblem(const RegistryStore& store, const std::string& where,
                           const std::string& problem);
} // namespace detail

class TRegistry : public TObject {
public:
    explicit TRegistry(RegistryAccess access = RegistryAccess::AllAccess,
                       RegistryProblemHandler onProblem = nullptr);
    ~TRegistry() override; // closes a key left open

    RootKey Root() const { return root_; }
    void SetRootKey(RootKey root) { root_ = root; }
    // A leading backslash makes the path absolute from the root key; otherwise it is relative
    // to the key open now.
    bool OpenKey(const std::string& path, bool canCreate);
    void CloseKey();
    bool ValueExists(const std::string& name);
    // Raises ERegistryException when the value is missing or not an integer.
    int32_t ReadInteger(const std::string& name);
    // Raises ERegistryException when the value can't be written.
    void WriteInteger(const std::string& name, int32_t value);
    const std::string& CurrentPath() const { return currentPath_; }

private:
    RegistryAccess access_;
    RootKey root_ = RootKey::CurrentUser;
    std::string currentPath_;
    bool open_ = false;
    std::unique_ptr<RegistryStore> store_;
};

} // namespace vcl
