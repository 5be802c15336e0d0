// The sent mark and the held records, each kept for one journal file and one destination: a
// line a destination in FILE.sent (how far that database took this file) and in FILE.held (the
// places of the records a rule of that database keeps out). A journal renamed away and a new
// one in its place, or a database the station never sent to, finds no line of its own and is
// sent from its start: the database, which knows each run by its ID, keeps every record once.
#pragma once

#include "platform/StopSignals.h"

#include <cstdint>
#include <string>
#include <vector>

namespace records {

// What a mark belongs to. The file's system identity alone is not enough: inodes are reused
// once a file is gone, so the journal's first line (at most its first 4 KiB, which never change
// once written) is kept too, as a digest.
struct MarkOwner {
    std::string destination; // the connection's name (ConnectionName): never its secret
    uint64_t volume = 0, index = 0;
    std::string head; // empty while the journal has no whole first line: no mark is its own
};

// Each file is read through the reader's opener under `stop`: a reading a stop ended finds no
// mark (a journal's head not read: none is its own), and replaces none.
MarkOwner OwnerOf(const std::string& journal, const std::string& destination,
                  platform::StopFlag stop);

// The destinations that have a line of their own for the journal as it is now, in either file.
std::vector<std::string> MarkedDestinations(const std::string& journal, platform::StopFlag stop);

// The offset up to which the owner's database took the journal: 0 when no mark is its own.
long long SentOffset(const std::string& journal, const MarkOwner& owner, platform::StopFlag stop);
// The offsets of the records the owner's database holds out.
std::vector<long long> HeldOffsets(const std::string& journal, const MarkOwner& owner,
                                   platform::StopFlag stop);

// Replace the owner's line, keeping other destinations' lines for the same journal file. False,
// with the OS's words in `why`, when the file could not be replaced, or when a stop ended the
// reading of the lines to keep (the file is then left as it was).
bool KeepSentOffset(const std::string& journal, const MarkOwner& owner, long long offset,
                    std::string& why, platform::StopFlag stop);
bool KeepHeldOffsets(const std::string& journal, const MarkOwner& owner,
                     const std::vector<long long>& offsets, std::string& why,
                     platform::StopFlag stop);

} // namespace records
