// The configuration home on Windows: the user's roaming application data folder.
#include "../ConfigHome.h"

#include <cstdlib>

namespace platform {

// An empty variable counts as unset. The profile folder is the second choice and the current
// directory the last, so the result is never empty.
std::string UserConfigHome() {
    const char* appData = std::getenv("APPDATA");
    if (appData && appData[0]) return appData;
    const char* profile = std::getenv("USERPROFILE");
    return profile && profile[0] ? std::string(profile) + "\\AppData\\Roaming" : ".";
}

std::string UserDataHome() {
    const char* local = std::getenv("LOCALAPPDATA");
    if (local && local[0]) return local;
    const char* profile = std::getenv("USERPROFILE");
    return profile && profile[0] ? std::string(profile) + "\\AppData\\Local" : ".";
}

// Slashes are turned in the whole path, base included: a/b becomes \a\b below the data home. No
// folder is created.
std::string InUserDataHome(const std::string& relative) {
    std::string path = UserDataHome() + "\\" + relative;
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

std::string ProgramConfigDirectory() {
    return UserConfigHome() + "\\kamplo-ic-test";
}

} // namespace platform
