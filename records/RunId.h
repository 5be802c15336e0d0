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

} // namespace records
