// COM port numbers on a POSIX system, resolved the way Wine maps them: a per-user symlink
// $XDG_CONFIG_HOME/kamplo-ic-test/ports/comN (default ~/.config/...) when it exists, else the
// n-th built-in serial port /dev/ttyS<N-1>.
#pragma once

#include <functional>
#include <string>

namespace platform {

// The folder of the port map for a configuration home (the value of XDG_CONFIG_HOME, or
// ~/.config).
std::string PortMapDirectory(const std::string& configHome);

// The configuration home of this user: $XDG_CONFIG_HOME when it is an absolute path, else
// $HOME/.config (the password database's home when HOME is unset).
std::string UserConfigHome();

// The COM port number a device name stands for ("\\.\COM3", "COM3", any case), or -1 when the
// name is a plain device path.
int ComPortNumberOf(const std::string& deviceName);

// The device path for COM port n: the port-map link when `linkExists` says it is there, else
// /dev/ttyS<n-1>; empty when n is below 1 (no such port).
std::string ResolveComPort(int portNumber, const std::string& configHome,
                           const std::function<bool(const std::string&)>& linkExists);

} // namespace platform
