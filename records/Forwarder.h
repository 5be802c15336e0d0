// Store and forward: the journal is the spool. Records go to a destination (Destination.h: the
// plant's database, say) oldest first, after they are in the journal, several to a batch; how
// far the journal has been sent is kept beside it (FILE.sent, replaced atomically after each
// batch the destination took), so a crash, a stopped server or a lost answer makes a record
// wait, never go twice or get lost. A record a rule of the destination keeps out is held: its
// place is kept in FILE.held (written before the mark moves past it), and it is tried again
// until the destination takes it. Both are kept for one journal file and one destination, by
// its name (SentMark.h): each destination has a mark of its own.
// The journal is read from that mark a block at a time: what waits is never held whole.
#pragma once

#include "Destination.h"
#include "RecordQuery.h"

#include "platform/StopSignals.h"

#include <atomic>
#include <functional>
#include <string>

namespace records {

struct ForwardReport {
    long sent = 0;         // stored now
    long alreadyThere = 0; // sent before, their answer lost: not stored twice
    long refused = 0;      // the destination will not take them as they are: kept in the journal
    // Kept out by a rule of the destination's own (a constraint a DBA added): kept in the journal,
    // their places in FILE.held, and tried again by each send that retries what is held.
    long held = 0;
    std::string holding; // why the last held record was held
    bool reached = true; // false: the destination could not be reached or took no record
    // False: the destination took what `sent` and `alreadyThere` count, but how far the journal
    // was sent (or what is held) could not be kept beside it: they go again with the next send,
    // and the destination, which knows each run by its ID, keeps them once.
    bool markKept = true;
    std::string markError;
    bool stopped = false; // the send was asked to end before it had sent all
    // After a stop, the destination had not answered the batch in flight (or the connect) within
    // its bound: those records wait, and the figures are those of the batches it confirmed.
    bool unanswered = false;
    std::string error;   // why, without the password
    std::string refusal; // why the last refused record was refused
    // Lines that are no run record, and those that repeat a run ID: passed over, kept in the
    // journal.
    NotRecords notRecords;
};

struct ForwardControl {
    // Looked at between batches: once true, the send ends where it stands.
    const std::atomic<bool>* stop = nullptr;
    // The same for a stop signal (Ctrl+C): looked at between batches.
    platform::StopFlag stopSignal;
    // Once true, the sent mark is no longer this sender's to move (another took over).
    const std::atomic<bool>* abandoned = nullptr;
    // Told after each batch: the records taken so far (stored, already there, refused).
    std::function<void(long taken)> progress;
    // Told after each batch too, with what the send has come to so far.
    std::function<void(const ForwardReport& soFar, long taken)> confirmed;
    // Told when a batch goes to the destination (true) and when its answer came (false).
    std::function<void(bool)> busy;
    // The records held before are sent again first (a rule may have changed since).
    bool retryHeld = true;
};

// Sends what waits in the journal, up to its end as it is now. What waits after a send that
// broke off is CountWaiting's to tell.
ForwardReport ForwardWaiting(const std::string& journal, Destination& destination,
                             const ForwardControl& control = {});

// How many records wait after the sent mark of that destination (its Name(): for the plant's
// database, its connection's name as ConnectionName gives it): its complete lines, counted a block
// at a time. A raised `stop` ends the count where it stands.
long CountWaiting(const std::string& journal, const std::string& destination,
                  platform::StopFlag stop = {});

// The same count once a stop was raised, which it then cannot look at: given `boundMs` at most,
// -1 when it had not finished by then.
long CountWaitingWithin(const std::string& journal, const std::string& destination, int boundMs);

// Removes the temporary file a sender killed while it moved the sent mark left: for a sender
// to call once as it starts.
void RemoveLeftoverMarks(const std::string& journal);

} // namespace records
