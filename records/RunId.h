// Run IDs: UUID version 7 (RFC 9562), whose first 48 bits are the Unix time in milliseconds,
// so that IDs sort in the order the runs started, on one station and across stations.
#pragma once

#include <cstdint>
#include <string>

namespace records {

// A new ID for a run starting at `unixMs`. Within one program, IDs made in the same
// millisecond still sort in the order they were made (a counter in the 12 bits after the
// version); the remaining 62 bits are random.
std::string NewRunId(uint64_t unixMs);

// A run ID as every reader keeps it: its letters in lower case, as this program writes them. A
// UUID's digits name the same run in either case, so an ID copied in capitals is one run for
// the journal's readers and the database alike.
void TakeRunIdCase(std::string& runId);

} // namespace records
