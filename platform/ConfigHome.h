// The folder where this user's settings of the program live: $XDG_CONFIG_HOME (or ~/.config) on
// POSIX, %APPDATA% on Windows. The program's own files go in its subfolder "kamplo-ic-test".
#pragma once

#include <string>

namespace platform {

std::string UserConfigHome();
// UserConfigHome() + "/kamplo-ic-test".
std::string ProgramConfigDirectory();

} // namespace platform
