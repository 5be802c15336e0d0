// How a station's exit status is decided once its runs ended: a lost record and lost output
// are failures of their own; only a card left changed says more. The runs' own status, when it
// is not the one the tool ends with, is said.
#pragma once

#include "records/RunSink.h"

#include <string>

namespace cli {

// `runs`: the most severe status of the readers' runs; `trouble`: the worst of every sink's;
// `outputLost`: standard output could not be written.
int StationExitStatus(int runs, records::SinkTrouble trouble, bool outputLost);

// What stderr says of an exit status other than the runs' own ("exit status 9 (...); the runs
// also ended with 1 (...)"); empty when the runs' own is it, or passed, or was stopped (a stop
// is said by itself).
std::string OtherExitStatusText(int ending, int runs);

} // namespace cli
