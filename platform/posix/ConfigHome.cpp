// The configuration home on POSIX, as the XDG base directory rules define it.
#include "../ConfigHome.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace platform {

std::string UserConfigHome() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // The rules ignore a relative value.
    if (xdg && xdg[0] == '/') return xdg;
    const char* home = std::getenv("HOME");
    if (home && home[0]) return std::string(home) + "/.config";
    if (const passwd* pw = getpwuid(getuid())) return std::string(pw->pw_dir) + "/.config";
    return "/tmp/.config";
}

std::string UserDataHome() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') return xdg;
    const char* home = std::getenv("HOME");
    if (home && home[0]) return std::string(home) + "/.local/share";
    if (const passwd* pw = getpwuid(getuid())) return std::string(pw->pw_dir) + "/.local/share";
    return "/tmp/.local/share";
}

std::string InUserDataHome(const std::string& relative) {
    return UserDataHome() + "/" + relative;
}

std::string ProgramConfigDirectory() {
    return UserConfigHome() + "/kamplo-ic-test";
}

} // namespace platform
