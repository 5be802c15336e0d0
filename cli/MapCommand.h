// The tool's port-map commands: `map N PATH [--force]` and `unmap N`, with the checks a person
// needs: the path stored absolute, a target that is there and is a serial device (a character
// device) unless --force, and an unmap of an entry that is not there said so.
#pragma once

#include "CliOptions.h"

#include <ostream>

namespace cli {

// The exit status; what went wrong on `err`.
int RunMapCommand(const CliOptions& options, std::ostream& out, std::ostream& err);

} // namespace cli
