// The digest of a journal line, read in one pass over the line's text without building the
// record: a summary of a million records reads them in about half a second.
#pragma once

#include "RecordQuery.h"

#include <string_view>

namespace records {

// The digest a full reading of the line (ReadRunRecord) would give. False for a line it cannot
// read so (white space between the fields, a field of another kind than this program writes, a
// line that is no object, one without a field every record has): read that one in full and take
// `Digest` of it, or the reason the full reading gives for refusing it. With `figures`, what
// the report takes of the run as well, as `Figures` of the full reading gives it.
bool DigestLine(std::string_view line, RecordDigest& digest, RunFigures* figures = nullptr);

} // namespace records
