/*
 * Works on one open key at a time and hands value reads and writes to the store that
 * NewRegistryStore supplies. OpenKey must succeed first: with no key open, ValueExists answers
 * false, while ReadInteger and WriteInteger throw. A store's problems go to its own handler if it
 * has one, otherwise to one handler shared by the program.
 */
#include "Registry.h"

namespace vcl {

namespace {
RegistryProblemHandler& ProblemHandler() {
    static RegistryProblemHandler handler;
    return handler;
}
bool told = false; // the handler has heard of a problem already
} // namespace

void OnRegistryProblem(RegistryProblemHandler handler) {
    ProblemHandler() = std::move(handler);
    told = false;
}

void detail::ReportRegistryProblem(const RegistryStore& store, const std::string& where,
                                   const std::string& problem) {
    if (store.onProblem) {
        store.onProblem(where, problem);
        return;
    }
    if (told || !ProblemHandler()) return;
    told = true;
    ProblemHandler()(where, problem);
}

TRegistry::TRegistry(RegistryAccess access, RegistryProblemHandler onProblem)
    : access_(access), store_(NewRegistryStore()) {
    store_->onProblem = std::move(onProblem);
}

TRegistry::~TRegistry() {
    CloseKey();
}

bool TRegistry::OpenKey(const std::string& path, bool canCreate) {
    // With Software\App open, "Sub" becomes Software\App\Sub and "\Sub" becomes Sub; trailing
    // backslashes are dropped.
    std::string full = path;
    if (!full.empty() && full[0] == '\\')
        full = full.substr(1);
    else if (open_ && !currentPath_.empty())
        full = currentPath_ + "\\" + full;
    while (!full.empty() && full.back() == '\\')
        full.pop_back();
    // The path is built before this call because CloseKey clears currentPath_. When Open then
    // fails, the previous key stays closed too.
    CloseKey();
    if (!store_->Open(root_, full, canCreate, access_)) return false;
    currentPath_ = full;
    open_ = true;
    return true;
}

void TRegistry::CloseKey() {
    if (!open_) return;
    store_->Close();
    open_ = false;
    currentPath_.clear();
}

bool TRegistry::ValueExists(const std::string& name) {
    return open_ && store_->ValueExists(name);
}

int32_t TRegistry::ReadInteger(const std::string& name) {
    int32_t value = 0;
    if (!open_ || !store_->ReadDword(name, value))
        throw ERegistryException("Invalid data type for '" + name + "'");
    return value;
}

void TRegistry::WriteInteger(const std::string& name, int32_t value) {
    if (!open_ || !store_->WriteDword(name, value))
        throw ERegistryException("Failed to set data for '" + name + "'");
}

} // namespace vcl
