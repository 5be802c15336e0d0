// The configuration home on POSIX, as the XDG base directory rules define it.
#include "../ConfigHome.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace platform {
namespace {

// $VARIABLE when it is absolute (the rules ignore a relative value), else the user's home
// folder with `underHome` after it.
std::string XdgHome(const char* variable, const std::string& underHome) {
    const char* xdg = std::getenv(variable);
    if (xdg && xdg[0] == '/') return xdg;
    const char* home = std::getenv("HOME");
    if (home && home[0]) return home + underHome;
    if (const passwd* pw = getpwuid(getuid())) return pw->pw_dir + underHome;
    return "/tmp" + underHome;
}

} // namespace

std::string UserConfigHome() {
    return XdgHome("XDG_CONFIG_HOME", "/.config");
}

std::string UserDataHome() {
    return XdgHome("XDG_DATA_HOME", "/.local/share");
}

std::string InUserDataHome(const std::string& relative) {
    return UserDataHome() + "/" + relative;
}

std::string ProgramConfigDirectory() {
    return UserConfigHome() + "/kamplo-ic-test";
}

} // namespace platform
