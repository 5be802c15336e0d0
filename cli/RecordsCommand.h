// The tool's `records` command: the runs kept in the station's journal, newest first, those a
// filter keeps, as lines of text, as the records themselves (--json), as CSV for a spreadsheet
// (--csv), or summed up (--summary).
#pragma once

#include "CliOptions.h"

#include "records/RunRecord.h"

#include "platform/StopSignals.h"

#include <ostream>
#include <string>

namespace cli {

// One record as a line of text: "2026-12-16T09:41:07.123Z line-2 PASS card E004... (212 ms)".
std::string RecordLine(const records::RunRecord& record);

// The exit status: 0, ExitOther for a journal that can't be read, ExitUsage for one that is no
// file (a FIFO, a device), ExitInterrupted when `stop` ended the reading or the send (said with
// how far it had come).
int RunRecordsCommand(const CliOptions& options, std::ostream& out, std::ostream& err,
                      platform::StopFlag stop = {});

// `report --html FILE`: the records the filters keep as one self-contained HTML page.
int RunReportCommand(const CliOptions& options, std::ostream& out, std::ostream& err,
                     platform::StopFlag stop = {});

} // namespace cli
