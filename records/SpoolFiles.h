// The files kept beside a journal, named once: the sent mark (how far each destination took the
// journal, replaced through a temporary file beside it), the held records (those a rule of a
// destination keeps out, tried again at each send; replaced the same way), the lock that senders
// to several destinations take to move their lines in those two files, and the torn tail (what
// a killed writer left unfinished at the journal's end), and the lock the running stations share
// on the journal, which a purge takes whole to rewrite it. The journal, the forwarder, the output
// guard and the tool's list of what it writes all name them from this table (suffix, words, and
// whether temporaries of it may be left over), so a new one is a row.
#pragma once

#include <string>

namespace records {

enum class SpoolFile { SentMark, Held, MarkLock, TornTail, StationLock };

struct SpoolFileName {
    SpoolFile file;
    const char* suffix;      // after the journal's name
    const char* what;        // as a message names it
    bool replacedAtomically; // written through a temporary file of its own beside it
};

extern const SpoolFileName SpoolFiles[5];

// The table's row for that kind.
const SpoolFileName& SpoolEntry(SpoolFile file);

// The journal's file of that kind: "records.jsonl.sent".
std::string SpoolPath(const std::string& journal, SpoolFile file);

} // namespace records
