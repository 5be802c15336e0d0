// The files a command is about to write, checked before anything is written: the journal and
// what is kept beside it, the log, the report page. None of them may replace a device, a FIFO
// or a folder, nor one of the others; a link is written through, as cp does. The log, only ever
// appended to, may be a device (/dev/stderr), never the journal.
#pragma once

#include "CliOptions.h"

#include <string>

namespace cli {

// False with why (a bad value: status 2). A report's page that is a link becomes its target.
bool CheckOutputFiles(CliOptions& options, std::string& why);

} // namespace cli
