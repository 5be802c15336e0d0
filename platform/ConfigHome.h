// The folder where this user's settings of the program live: $XDG_CONFIG_HOME (or ~/.config) on
// POSIX, %APPDATA% on Windows. The program's own files go in its subfolder "kamplo-ic-test".
#pragma once

#include <string>

namespace platform {

std::string UserConfigHome();
// UserConfigHome() + "/kamplo-ic-test".
std::string ProgramConfigDirectory();
// Where this user's data kept by the program live (records of runs): $XDG_DATA_HOME (or
// ~/.local/share) on POSIX, %LOCALAPPDATA% on Windows.
std::string UserDataHome();
// A file under UserDataHome(): `relative` with '/' between its parts, written with the
// system's own separator.
std::string InUserDataHome(const std::string& relative);

} // namespace platform
