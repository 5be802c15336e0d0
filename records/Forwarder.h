// Store and forward: the journal is the spool. Records go to the plant's database oldest
// first, after they are in the journal, several to a transaction; how far the journal has been
// sent is kept beside it (FILE.sent, replaced atomically after each batch the database took),
// so a crash, a stopped server or a lost answer makes a record wait, never go twice or get lost.
// The journal is read from that mark a block at a time: what waits is never held whole.
#pragma once

#include "PlantDatabase.h"
#include "RecordQuery.h"

#include <atomic>
#include <functional>
#include <string>

namespace records {

struct ForwardReport {
    long sent = 0;         // stored now
    long alreadyThere = 0; // sent before, their answer lost: not stored twice
    long refused = 0;      // the database will not take them as they are: kept in the journal
    bool reached = true;   // false: the database could not be reached or took no record
    bool stopped = false;  // the send was asked to end before it had sent all
    std::string error;     // why, without the password
    std::string refusal;   // why the last refused record was refused
    // Lines that are no run record, and those that repeat a run ID: passed over, kept in the
    // journal.
    NotRecords notRecords;
};

struct ForwardControl {
    // Looked at between batches: once true, the send ends where it stands.
    const std::atomic<bool>* stop = nullptr;
    // Once true, the sent mark is no longer this sender's to move (another took over).
    const std::atomic<bool>* abandoned = nullptr;
    // Told after each batch: the records taken so far (stored, already there, refused).
    std::function<void(long taken)> progress;
    // Told when a batch goes to the database (true) and when its answer came (false).
    std::function<void(bool)> busy;
};

// Sends what waits in the journal, up to its end as it is now. What waits after a send that
// broke off is CountWaiting's to tell.
ForwardReport ForwardWaiting(const std::string& journal, PlantDatabase& database,
                             const ForwardControl& control = {});

// How many records wait after the sent mark (its complete lines, counted a block at a time).
long CountWaiting(const std::string& journal);

// Removes the temporary file a sender killed while it moved the sent mark left: for a sender
// to call once as it starts.
void RemoveLeftoverMarks(const std::string& journal);

} // namespace records
