/*
 * Settles on one exit status by the order of its tests, the first match winning, and words the
 * runs' failure when another status displaced it.
 */
#include "StationExit.h"

#include "CliOptions.h"
#include "Wording.h"

namespace cli {

int StationExitStatus(int runs, records::SinkTrouble trouble, bool outputLost) {
    if (runs == ExitCardChanged) return runs;
    // Stands before the output's test: when a record and output are both lost, ExitRecordLost is
    // returned.
    if (trouble == records::SinkTrouble::RecordLost) return ExitRecordLost;
    if (outputLost || trouble == records::SinkTrouble::OutputLost) return ExitOutputLost;
    return runs;
}

std::string OtherExitStatusText(int ending, int runs) {
    if (ending == runs || runs == ExitOk || runs == ExitInterrupted) return {};
    return "exit status " + std::to_string(ending) + " (" + ExitStatusMeaning(ending) +
           "); the runs also ended with " + std::to_string(runs) + " (" + ExitStatusMeaning(runs) +
           ")";
}

} // namespace cli
