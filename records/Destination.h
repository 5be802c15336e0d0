// Where store and forward takes what waits in the journal: the plant's database is one, and a
// message broker or a second database would be another. The forwarder (Forwarder.h) keeps the
// sent mark and the held records beside the journal for each destination by its name, so each
// destination gets each record once, from a mark of its own; the sender on a thread of its own
// (ForwardingSink.h) retries one that cannot be reached and leaves one that does not answer.
#pragma once

#include "RunRecord.h"

#include <string>
#include <vector>

namespace records {

class Destination {
public:
    virtual ~Destination() = default;

    // How messages and the sent mark name this destination: a line of its own in FILE.sent and
    // FILE.held is kept by this name. Never a secret (a password in a connection text).
    virtual std::string Name() const = 0;

    // What one batch came to. Refused: the destination will never take the record as it is;
    // held: a rule of the destination's own keeps it out for now, and it is tried again at each
    // send. A record already there (sent before, its answer lost) is known by its run ID.
    struct BatchSent {
        long stored = 0, alreadyThere = 0, refused = 0;
        std::string refusal;      // the last refused record's run ID and why
        std::vector<size_t> held; // where the held records stand in the batch
        std::string holding;      // the last held record's run ID and why
    };
    // Takes the records whole or not at all: false, with words that name no secret in `error`,
    // when the destination could not be reached or took none of them (they wait, and go again).
    virtual bool SendBatch(const std::vector<RunRecord>& batch, BatchSent& sent,
                           std::string& error) = 0;
};

} // namespace records
