// COM port numbers on a POSIX system, resolved the way Wine maps them: a per-user symlink
// <config home>/kamplo-ic-test/ports/comN when it exists, else the n-th built-in serial port
// /dev/ttyS<N-1>. Pure functions, so the rule can be tested without touching the file system.
#pragma once

#include <functional>
#include <string>

namespace platform::posix {

// The folder of the port map for a configuration home (the value of XDG_CONFIG_HOME, or
// ~/.config).
std::string PortMapDirectory(const std::string& configHome);

// The COM port number a map entry's file name stands for ("com3", any case), or -1.
int ComPortNumberOf(const std::string& fileName);

// The device path for COM port n: the port-map link when `linkExists` says it is there, else
// /dev/ttyS<n-1>; empty when n is below 1 (no such port).
std::string ResolveComPort(int portNumber, const std::string& configHome,
                           const std::function<bool(const std::string&)>& linkExists);

// The same against this user's real map.
std::string ResolveComPort(int portNumber);

} // namespace platform::posix
