// The reader operations, once for every program that offers them (the window and the tool):
// Link, Card, Read, Write, and the tool's write-and-read-back test. Each opens (or reuses) the
// port, settles, runs its exchanges through the reader link, reports every status-log line
// through a sink as it happens, and returns an outcome with the fields it took.
#pragma once

#include "platform/OpenError.h"
#include "platform/PortAddress.h"

#include <cstdint>
#include <functional>
#include <string>

namespace ops {

// The line settings of every open: 115200 baud, no parity, 8 data bits, 1 stop bit.
extern const char* const LineSettingsText;
// The pause after opening, before the first request, that readers need after the line changes.
constexpr uint32_t SettleMs = 50;

using LineSink = std::function<void(const std::string& line)>;

// The pause the settle takes (platform::Pause unless a test counts the settles instead); null
// puts platform::Pause back.
void UseSettlePause(void (*pause)(uint32_t milliseconds));

// Whether an operation settles on a port that was already open (the window always does; a
// tool running several steps on one port settles once, after really opening it).
enum class Settle { EveryOperation, AfterOpening };

struct Target {
    platform::PortAddress address;
    std::string settings = LineSettingsText;
    Settle settle = Settle::EveryOperation;
};

enum class Verdict {
    Ok,
    NoCard,       // Card: a valid answer that says no card is in the field
    PortNotOpen,  // the port could not be opened (openError says why)
    NoReply,      // no valid reply: silence, a broken frame, a wrong checksum, a wrong length
    ReaderStatus, // a valid reply whose status is not "00" (readerStatus holds it)
    Refused,      // the request can't be framed (refusal says why); nothing was sent
    Cancelled,    // a stop was asked for (a signal) while the operation ran
    TimedOut,     // the run's time limit passed during an exchange
    Mismatch,     // test: the card did not hold what was written
    NothingTested // test: the blocks read held no hexadecimal data to complement
};

struct Outcome {
    Verdict verdict = Verdict::Ok;
    // What the window's tone says: Ok, and for Card also NoCard.
    bool success = false;
    std::string readerStatus;
    std::string refusal; // a sentence, for Refused
    // NoReply: what came instead of a valid reply, as a name ("no-reply", "incomplete-reply",
    // "bad-checksum", "wrong-length") and as a sentence.
    std::string replyFault, replyFaultText;
    platform::OpenError openError;
    std::string serialNumber, version, cardId, blockData;
    bool hasVersion = false;
};

Outcome Link(const Target& target, const LineSink& log);
// The line a failed Link ends with, added once the window has repainted (or at once by a tool).
void ReportLinkFailure(const Outcome& link, const LineSink& log);
Outcome Card(const Target& target, const LineSink& log);
Outcome Read(const Target& target, const std::string& cardId, const std::string& firstBlock,
             const std::string& blockNumber, const LineSink& log);
Outcome Write(const Target& target, const std::string& cardId, const std::string& firstBlock,
              const std::string& blockNumber, const std::string& data, const LineSink& log);

// The test of a range of blocks: link, card, read the original data, write its complement,
// read it back, then put the original back and read again to verify. The original is reported
// as soon as it is read; once a pattern write has been attempted (whatever its answer: the
// reader may have stored it), the restore is always attempted and verified, even after a stop
// was asked for, and the last line says what the card holds now.
struct TestOutcome : Outcome {
    std::string original, pattern;
    std::string failure;      // empty when the test passed: what went wrong, for people
    bool cardChanged = false; // the card may hold other data than before the test
};
TestOutcome TestBlocks(const Target& target, const std::string& firstBlock,
                       const std::string& blockNumber, const LineSink& log);

// What a reader status means, as the simulated reader (and the readers it models) use them;
// empty for a status of no known meaning.
std::string StatusMeaning(const std::string& status);

// Why an operation failed, in a sentence for people: the port's open failure, what came
// instead of a valid reply, the reader's status and its meaning, or why nothing was sent;
// empty for other outcomes.
std::string FailureReason(const platform::PortAddress& address, const Outcome& outcome);

// Every hexadecimal digit turned to its complement: a pattern that differs in every bit.
std::string Complement(const std::string& hex);

} // namespace ops
