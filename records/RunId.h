// Run IDs: UUID version 7 (RFC 9562), whose first 48 bits are the Unix time in milliseconds,
// so that IDs sort in the order the runs started, on one station and across stations.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace records {

// A new ID for a run starting at `unixMs`. Within one program, IDs made in the same
// millisecond still sort in the order they were made (a counter in the 12 bits after the
// version); the remaining 62 bits are random.
std::string NewRunId(uint64_t unixMs);

// Whether `text` is a run ID of the form NewRunId writes: 36 characters, hexadecimal digits in
// groups of 8-4-4-4-12, the version 7 and the RFC variant; its letters in either case, as
// TakeRunIdCase reads them. Anything else (a space around it, braces, another UUID's version)
// is no run ID of this program's.
bool IsRunId(std::string_view text);

// A run ID as every reader keeps it: its letters in lower case, as this program writes them. A
// UUID's digits name the same run in either case, so an ID copied in capitals is one run for
// the journal's readers and the database alike.
void TakeRunIdCase(std::string& runId);

} // namespace records
