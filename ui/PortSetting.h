// The port the window remembers between sessions: a DWORD in the registry, read by the window
// when it opens and by the tool when no port is chosen otherwise.
#pragma once

#include "vcl/Registry.h"

#include <string>

namespace ui {

// Where the remembered port lives.
extern const char* const PortSettingKey;   // "\Software\LOBEN\KAMPLO_Test" under HKEY_LOCAL_MACHINE
extern const char* const PortSettingValue; // "ScanCommNo"

struct RememberedPort {
    bool found = false; // false: no key, no value, or a value that is not an integer
    int port = 1;       // as stored, even when it is no port number (below 1)
};
// Read access only: what a user without administrator rights has. A registry that can't be read
// is told to `onProblem`, or to the application's handler when none is given.
RememberedPort ReadRememberedPort(const vcl::RegistryProblemHandler& onProblem = nullptr);

} // namespace ui
