// The digest of a journal line as this program writes it, read in one pass over the line's
// top-level fields without building the record (a summary of a million records reads them in
// well under two seconds).
#pragma once

#include "RecordQuery.h"

#include <string_view>

namespace records {

// False for a line it cannot read so (not a record this program wrote, or written by
// another JSON writer): parse that one and take `Digest` of it.
bool DigestLine(std::string_view line, RecordDigest& digest);

} // namespace records
