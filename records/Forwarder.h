// Store and forward: the journal is the spool. Records go to the plant's database oldest
// first, after they are in the journal; how far the journal has been sent is kept beside it
// (FILE.sent, replaced atomically after each record the database took), so a crash, a stopped
// server or a lost answer makes a record wait, never go twice or get lost.
#pragma once

#include "PlantDatabase.h"

#include <string>

namespace records {

struct ForwardReport {
    long sent = 0;         // stored now
    long alreadyThere = 0; // sent before, their answer lost: not stored twice
    long refused = 0;      // the database will not take them as they are: kept in the journal
    long waiting = 0;      // still to go
    bool reached = true;   // false: the database could not be reached or took no record
    std::string error;     // why, without the password
    std::string refusal;   // why the last refused record was refused
};

// Sends what waits in the journal, up to its end as it is now.
ForwardReport ForwardWaiting(const std::string& journal, PlantDatabase& database);

} // namespace records
