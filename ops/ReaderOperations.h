// The reader operations the window runs, once for every program that offers them: Link, Card,
// Read, Write. Each opens (or reuses) the port of the reader link it is given (the program's one
// link when none is), settles, runs its exchanges through it under the caller's control,
// reports every status-log line through a sink as it happens, and returns an outcome: what
// happened, the fields it took, and the facts of a failure.
#pragma once

#include "link/ReaderLink.h"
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
// The settle pause, through that seam.
void SettleAfterOpening();

// Whether an operation settles on a port that was already open (the window always does; a
// tool running several steps on one port settles once, after really opening it).
enum class Settle { EveryOperation, AfterOpening };

struct Target {
    platform::PortAddress address;
    std::string settings = LineSettingsText;
    Settle settle = Settle::EveryOperation;
    // Handed to every exchange: a stop flag, a deadline, an observer of the frames.
    ReaderLink::ExchangeControl control;
    // Read: whether a reply of whole blocks must hold the block number plus one of them. The
    // line protocol passes the block number as text and leaves its count to the reader, so by
    // default any whole blocks are the data (blocksAsked and blocksSent say what came); a plant
    // that knows its readers count that way holds them to it.
    bool strictBlocks = false;
};

enum class Verdict {
    Ok,
    NoCard,       // Card: a valid answer that says no card is in the field
    PortNotOpen,  // the port could not be opened (openError says why)
    NoReply,      // no valid reply (replyFault says what came instead)
    ReaderStatus, // a valid reply whose status is not "00" (readerStatus holds it)
    Refused,      // the request can't be framed (refusal says why); nothing was sent
    Cancelled,    // a stop was asked for (a signal) while the operation ran
    TimedOut,     // the caller's deadline passed during an exchange
    Mismatch,     // test: the card did not hold what was written
    NothingTested // test: the blocks read held no hexadecimal data to complement
};

// What came instead of a valid reply.
enum class ReplyFault {
    None,
    Silence,      // nothing within the silence limit
    Incomplete,   // replyLength bytes, then silence
    BadChecksum,  // a whole frame whose checksum digits are wrong
    WrongLength,  // a valid frame of replyLength bytes where expectedLength are the answer
                  // (for a read: data digits)
    OtherCommand, // only a reply for another command (otherCommand) came: a late answer
    Endless,      // replyLength bytes and still coming when the exchange's bound passed
    NulByte,      // a valid frame for `request` whose body holds a 0x00 byte, where its text
                  // would end (found by the tool, which watches the frames; never by the window)
};

struct Outcome {
    Verdict verdict = Verdict::Ok;
    std::string readerStatus; // ReaderStatus
    ReplyFault replyFault = ReplyFault::None;
    int replyLength = 0, expectedLength = 0; // Incomplete, WrongLength
    char request = 0;      // WrongLength, OtherCommand: the letter of the request that failed
    char otherCommand = 0; // OtherCommand: the letter the reply that came carried
    // Refused: why, and how long the request would have been.
    ReaderLink::CommandProblem refusal = ReaderLink::CommandProblem::None;
    size_t requestLength = 0;
    // Refused: the card ID the request was made from, when the control character is in it (an
    // ID as the reader sent it): the request's letter says which request.
    std::string refusedCardId;
    platform::OpenError openError; // PortNotOpen
    std::string serialNumber, version, cardId, blockData;
    bool hasVersion = false;
    // Read, answered: the blocks the block number stands for when it is read as the number
    // plus one, and the whole blocks the reply held (0 when the block number is no hexadecimal
    // pair, which the reader itself answers).
    int blocksAsked = 0, blocksSent = 0;
};

// Each operation on the reader's link it is given: the port it opens or reuses, and whose
// replies it reads.
Outcome Link(ReaderLink::Link& link, const Target& target, const LineSink& log);
Outcome Card(ReaderLink::Link& link, const Target& target, const LineSink& log);
Outcome Read(ReaderLink::Link& link, const Target& target, const std::string& cardId,
             const std::string& firstBlock, const std::string& blockNumber, const LineSink& log);
Outcome Write(ReaderLink::Link& link, const Target& target, const std::string& cardId,
              const std::string& firstBlock, const std::string& blockNumber,
              const std::string& data, const LineSink& log);
// Link's two questions asked quietly, no line logged: which reader is on the port (its serial
// number, and its version when it tells it). For a program that keeps the reader's identity
// with its records where no link step asked it.
Outcome Identify(ReaderLink::Link& link, const Target& target);
// The line a failed Link ends with, added once the window has repainted (or at once by a tool).
void ReportLinkFailure(const Outcome& link, const LineSink& log);

// The same operations on the program's link: the window's.
Outcome Link(const Target& target, const LineSink& log);
Outcome Card(const Target& target, const LineSink& log);
Outcome Read(const Target& target, const std::string& cardId, const std::string& firstBlock,
             const std::string& blockNumber, const LineSink& log);
Outcome Write(const Target& target, const std::string& cardId, const std::string& firstBlock,
              const std::string& blockNumber, const std::string& data, const LineSink& log);

} // namespace ops
