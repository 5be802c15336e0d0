// `records --purge-before DATE`: retention on the station, the journal's records that started
// before DATE and were sent to every database it goes to taken out of it (records/JournalPurge).
#pragma once

#include "CliOptions.h"

#include "platform/StopSignals.h"

#include <ostream>
#include <string>

namespace cli {

// 0 when purged (or nothing was to go), ExitOther when the journal could not be rewritten
// or its marks kept, ExitUsage for a journal that is no file, ExitInterrupted when a stop
// came first: the journal is then as it was.
int RunPurgeCommand(const CliOptions& options, const std::string& journal, std::ostream& out,
                    std::ostream& err, platform::StopFlag stop);

} // namespace cli
