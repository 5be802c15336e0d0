// The files a command is about to write, each passed through the one output guard before
// anything is written: the journal and what is kept beside it, the log, the report page, the
// workbook. None may replace a device, a FIFO or a folder, nor a file the tool keeps or reads in
// this run or by its settings (every journal named and the files beside them, the plan, the
// profile, the log); a link is written through, as cp does. The log, only ever appended to, may be
// a device
// (/dev/stderr), never one of those files.
#pragma once

#include "CliOptions.h"
#include "records/OutputGuard.h"

#include <string>

namespace cli {

// False with why (a bad value: status 2). A report's page that is a link becomes its target.
bool CheckOutputFiles(CliOptions& options, std::string& why);

// Every file this command keeps or reads, or its settings name: the guard a writer that opens
// its file again and again (the journal, once a record) asks again each time.
records::OutputGuard KeptFiles(const CliOptions& options);

} // namespace cli
