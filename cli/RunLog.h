// The run log of --log: every line and frame appended to a file, each with its time in
// ISO 8601 to the millisecond (UTC), so that a shift's work can be audited later.
#pragma once

#include "platform/StopSignals.h"
#include <fstream>

#include <string>
#include <vector>

namespace cli {

class RunLog {
public:
    // Opens FILE for appending; Ok() tells whether it could be, and Error() why not. A FIFO
    // or a socket is refused: opening one would wait for a reader that may never come.
    explicit RunLog(const std::string& path);
    bool Ok() const { return error_.empty(); }
    const std::string& Error() const { return error_; }
    // False, with Error() saying why, once a line could not be written and flushed; later lines
    // are not tried.
    bool Write(const std::string& kind, const std::string& text);

private:
    std::ofstream out_;
    std::string error_;
};

// The time now, as 2026-12-16T09:41:07.123Z.
std::string IsoTimeNow();

// The frame lines of one run in a run log, as they stand there: those after the record line of
// the run before and up to the run's own ("record RUNID", written as each run ends), within the
// seconds from its start to its end (a log several stations append to mixes their lines). The
// exit status: ExitOk when it was read (no frames when it holds none of the run's: a log
// written without the frames, or not by that run); ExitUsage when it is no file (a FIFO, a
// device), ExitOther when it can't be read, both with why; ExitInterrupted when `stop` was
// raised while it was read, a block at a time. `reader` ("COM3", or the device's path) names
// the run's reader where readers side by side wrote the log: the frames of the others are not
// the run's.
int RunFramesInLog(const std::string& path, const std::string& runId, const std::string& start,
                   const std::string& end, const std::string& reader,
                   std::vector<std::string>& frames, std::string& error,
                   platform::StopFlag stop = {});

} // namespace cli
