// Retention on the station: the records of a journal that started before a time and that every
// database the journal goes to has taken, removed from it. What was not sent, or is held by a
// rule of a database, stays; so do the lines that are no record. The journal is rewritten
// through a temporary file beside it and a rename, under the journal's lock, while no station
// runs on it (the stations' lock beside it, which each running station shares), and the sent
// marks and held records are moved to the places their records have in the new file.
#pragma once

#include "platform/LockedFile.h"
#include "platform/StopSignals.h"

#include <memory>
#include <string>

namespace records {

struct PurgeReport {
    long removed = 0;
    long unsent = 0; // started before the time, not yet taken by every database (or held)
    long later = 0;  // started at the time or after it
    long notRecords = 0;
    bool stopped = false; // the journal is as it was
    // Empty when the journal was purged, or had nothing to purge.
    std::string error;
};

// `before` is a time as records write it (TimeBound); `writeTo` the file the journal's name
// leads to (the output guard's), where the new journal goes.
PurgeReport PurgeJournal(const std::string& journal, const std::string& writeTo,
                         const std::string& before, platform::StopFlag stop);

// A running station's share of the stations' lock beside `journal`, which keeps a purge out
// while it is held. Null where it cannot be had (a folder the journal's records cannot be
// written to either: the runs go on as ever), with why in `why` when the lock file is there and
// the purge is not kept out.
std::unique_ptr<platform::LockedFile>
HoldJournalForStation(const std::string& journal, std::string& why, platform::StopFlag stop);

} // namespace records
