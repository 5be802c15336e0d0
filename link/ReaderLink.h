// The reader link: the serial port the reader hangs on, the request and reply frames with their
// checksum, the command exchange with its silence limit, and the reader's command set.
// Plain functions over a link's state, as a serial library's calls take the port they act on:
// each call that works on a port takes its Link first, so that a program with several readers
// shows at each call which one it means. The same calls without a Link act on the program's one
// link, the window's, used from its one thread. Any Link is used from one thread at a time:
// readers side by side each work on a Link of their own, on their own thread.
#pragma once

#include "platform/Clock.h"
#include "platform/Serial.h"
#include "platform/StopSignals.h"

#include <csignal>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ReaderLink {

// ---- Frames and checksum ---------------------------------------------------------------

constexpr uint8_t RequestStart = 0x01; // SOH
constexpr uint8_t ReplyStart = 0x02;   // STX
constexpr uint8_t FrameEnd = 0x0D;     // CR

struct HexPair {
    uint8_t high;
    uint8_t low;
};

// XOR of `length` bytes, seeded with 0x01: the request checksum over the command text (the
// seed stands for the request's start byte).
uint8_t ComputeChecksum(const uint8_t* data, int length);
// The two digit bytes of a value, high nibble first, "0"-"9" and upper-case "A"-"F".
HexPair ByteToHexPair(uint8_t value);
// True when the collected reply frame's two checksum digits match the XOR (seeded with 0) of
// everything before them. A frame shorter than 4 bytes never passes, and nothing outside the
// `length` bytes is read.
bool VerifyReplyChecksum(const uint8_t* buffer, int length);

// True when every character is a digit of a hexadecimal digit pair ("0"-"9", "A"-"F").
bool IsHexDigits(const std::string& text);

// Whole frames as bytes: what SendCommand writes, and the reader's side of the line.
std::string RequestFrame(const std::string& text); // 0x01, text, digits, 0x0D
std::string ReplyFrame(const std::string& body);   // 0x02, body, digits, 0x0D
// The text of a request frame whose checksum digits are right (upper case only).
bool ParseRequestFrame(const std::string& frame, std::string& text);
// Bytes in hexadecimal with a printable rendering, for logs: "02 53 ... 0D  |.S....|".
std::string DescribeBytes(const std::string& bytes);

// ---- The serial port -------------------------------------------------------------------

enum class PortState { None, Failed, Open };

// The time-outs set while the program uses the port: one-byte reads return within ~1 ms.
extern const platform::CommTimeouts WorkTimeouts;

namespace detail {
struct LinkState;
}

// One reader's link: its port (with the time-outs found when it was opened), its last reply,
// and the two seams it runs on, the serial opener and the millisecond clock. Made with none,
// it runs on the platform's ports and clock; a test gives it a scripted opener and a manual
// clock. Its port is put back and closed when it goes.
class Link {
public:
    Link();
    Link(platform::SerialOpener& opener, platform::Clock& clock);
    ~Link();
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    // The state the link's units work on.
    detail::LinkState& State() const { return *state_; }

private:
    std::unique_ptr<detail::LinkState> state_;
};

// The program's one link: the window's, and what every call without a Link acts on.
Link& ProgramLink();

// Opens COM port n with the line settings, or reuses it when n is the port already open.
bool OpenPort(Link& link, int portNumber, const std::string& settings);
// The same for any address (a device named by its path: OpenPortNumber is then -1). A port
// already open at that address is reused as it is, unless its device has gone away since, in
// which case it is closed and opened anew.
bool OpenPort(Link& link, const platform::PortAddress& address, const std::string& settings);
// The same, with `afterSetUp` (the settle) run on a port opened anew once its time-outs and line
// are set, beside the opener's last check; a reused port does not run it.
bool OpenPort(Link& link, const platform::PortAddress& address, const std::string& settings,
              const std::function<void()>& afterSetUp);
// True when the last successful OpenPort opened the device, false when it reused the port.
bool OpenedAnew(const Link& link);
// How many times the link has opened a device anew: a port open under another count than
// before was closed in between (the device may be another one now).
unsigned long OpenCount(const Link& link);
// Puts the saved time-outs back, closes the port and forgets it. Harmless with no port open.
void ClosePort(Link& link);
void WriteByte(Link& link, uint8_t value);
void WriteBytes(Link& link, const uint8_t* buffer, int count);

PortState CurrentPortState(const Link& link);
int OpenPortNumber(const Link& link);
platform::CommTimeouts SavedTimeouts(const Link& link);
// Why the last open failed (kind None after a successful one).
const platform::OpenError& LastOpenError(const Link& link);

// The same calls on the program's link.
bool OpenPort(int portNumber, const std::string& settings);
bool OpenPort(const platform::PortAddress& address, const std::string& settings);
bool OpenPort(const platform::PortAddress& address, const std::string& settings,
              const std::function<void()>& afterSetUp);
bool OpenedAnew();
void ClosePort();
void WriteByte(uint8_t value);
void WriteBytes(const uint8_t* buffer, int count);
PortState CurrentPortState();
int OpenPortNumber();
platform::CommTimeouts SavedTimeouts();
const platform::OpenError& LastOpenError();

// ---- The command exchange ----------------------------------------------------------------

constexpr int ReplyBufferSize = 1024;
constexpr uint32_t SilenceLimitMs = 300;
// The request frame has no length field, but the text length travels in 8 bits: longer
// commands are refused rather than sent cut short.
constexpr int LongestCommand = 255;
// Well above any real reply (the whole 1024-byte buffer takes 89 ms at 115200 baud): the bound
// every program puts on each exchange, so that a reply that never ends fails instead of
// keeping the program waiting.
constexpr uint32_t LongestExchangeMs = 2000;

// Why a command can't be framed: the frame has no escaping, so a byte below 0x20 (a 0x01 or a
// 0x0D above all) would end or restart the request early and let the reader see another one.
enum class CommandProblem { None, TooLong, ControlByte };
CommandProblem CheckCommand(const std::string& command);

// How the last SendCommand ended, for callers that say more than "it failed".
enum class ExchangeEnd {
    NotSent,      // no port open, or a command that can't be framed
    Silence,      // nothing came before the silence limit
    Incomplete,   // bytes came, but no complete frame before the silence limit
    BadChecksum,  // a complete frame whose checksum digits are wrong
    Valid,        // a complete frame with the right checksum
    Cancelled,    // ended early by the caller's stop flag
    TimedOut,     // ended early by the caller's deadline (a reply that never ended, say)
    Endless,      // bytes kept coming past the bound the caller put on each exchange
    OtherCommand, // only replies for another command came (a late answer to an earlier one)
};

// Whether a valid reply frame answers a request: replies carry the letter of the command
// they answer after their start byte. A frame whose body starts with another command's
// letter is a late answer to an earlier request; one without a letter there is taken as it is.
bool AnswersRequest(const std::string& request, const uint8_t* frame, int length);

// Watches every exchange, for tools that show the frames on the wire.
struct TraceEvent {
    enum class Kind { Sent, Received, Silence, Refused, Cancelled } kind;
    // Sent: the bytes the driver took; Received: the reply frame; Silence, Cancelled: the bytes
    // of an unfinished reply; Refused: the command that was not sent.
    std::string bytes;
    // Sent: every byte of the frame was written; Received: the reply's checksum is right.
    bool ok;
    CommandProblem problem = CommandProblem::None; // Refused: why
};

// A point in time on the link's clock, from which on exchanges end early. The counter wraps
// after 49 days, so it is kept as a start and a span rather than as an instant.
struct Deadline {
    uint32_t start = 0, spanMs = 0;
    bool Passed(uint32_t now) const { return platform::ElapsedMilliseconds(start, now) >= spanMs; }
};
// `milliseconds` from now on the link's clock (the program's link without one).
Deadline DeadlineIn(const Link& link, uint32_t milliseconds);
Deadline DeadlineIn(uint32_t milliseconds);

// What a caller hands down for its exchanges: a stop flag (a signal handler sets it, so that
// the program can put the port back and stop), a deadline for a whole run, and an observer of
// the frames. A default control ends no exchange early and watches nothing: the window's
// plain exchange.
struct ExchangeControl {
    const platform::StopSignalCell* cancel = nullptr; // ends exchanges early while non-zero
    std::optional<Deadline> deadline;                 // ends exchanges early once passed
    std::function<void(const TraceEvent&)> observer;
    // A bound on each exchange, from its request on (0: none): a reply that never ends (a byte
    // now and then, which the silence limit never ends) fails after this long.
    uint32_t exchangeLimitMs = 0;

    bool CancelRequested() const { return cancel && *cancel != 0; }
    bool DeadlinePassed(const Link& link) const; // on the link's clock
    bool DeadlinePassed() const;                 // on the program's link's clock
    // The same control for work that must finish once started (putting a card's data back):
    // neither the stop flag nor the deadline ends its exchanges; the observer still watches,
    // and each exchange is still bounded (by LongestExchangeMs when this control sets none).
    ExchangeControl Unstoppable() const;
};

// Sends one request frame and collects the reply. True when a complete reply frame arrived
// and its checksum is right; the reply is then in ReplyText / ReplyLength. A command that
// CheckCommand refuses is not sent at all: false, with nothing written.
bool SendCommand(Link& link, const std::string& command);
// The same exchange under a caller's control.
bool SendCommand(Link& link, const std::string& command, const ExchangeControl& control);

// The last complete reply frame, 0x02 through 0x0D, up to its first 0x00 byte.
const std::string& ReplyText(const Link& link);
// Bytes collected since the last 0x02; after a complete frame, the frame's length.
int ReplyLength(const Link& link);
// The result of the last SendCommand: whether a valid reply came (so a failed operation can
// tell a reader that did not answer from one that answered with another status).
bool LastReplyValid(const Link& link);
ExchangeEnd LastExchangeEnd(const Link& link);
// After an exchange that ended OtherCommand: the letter the dropped reply carried.
char LastOtherCommand(const Link& link);

// The same on the program's link.
bool SendCommand(const std::string& command);
bool SendCommand(const std::string& command, const ExchangeControl& control);
const std::string& ReplyText();
int ReplyLength();
bool LastReplyValid();
ExchangeEnd LastExchangeEnd();
char LastOtherCommand();

// ---- The reader's command set ------------------------------------------------------------

// Characters p to p+k-1 of a text; fewer when it ends sooner, empty when it ends before p or
// when k is 0 or less.
std::string TakeText(const std::string& text, int offset, int count);

std::string SerialNumberRequest();
std::string VersionRequest();
std::string CardIdRequest();
std::string ReadBlocksRequest(const std::string& cardId, const std::string& firstBlock,
                              const std::string& blockNumber);
std::string WriteBlocksRequest(const std::string& cardId, const std::string& firstBlock,
                               const std::string& blockNumber, const std::string& data);

// The reply lengths the command set takes as an answer.
constexpr int SerialNumberReplyLength = 13; // S
constexpr int CardReplyLength = 27;         // G, with a card in the field
constexpr int BlockDataDigits = 8;          // H: the digits of one block's 4 bytes

// The reader's statuses in G, H and I replies, as the readers this program knows use them.
namespace Status {
inline constexpr const char* Ok = "00";
inline constexpr const char* NoCard = "01";
inline constexpr const char* WrongCard = "02"; // the ID does not match the card, or none was sent
inline constexpr const char* BlockOutOfRange = "03";
inline constexpr const char* BadParameters = "04"; // not hexadecimal, or data of the wrong length
inline constexpr const char* WriteNotTaken = "05";
inline constexpr const char* UnknownCommand = "0E";
} // namespace Status
// What a status means, in a phrase ("no card in the field"); empty for one of no known meaning.
std::string StatusMeaning(const std::string& status);

// Fields of the link's last reply (ReplyText / ReplyLength).
std::string ReplyStatus(const Link& link); // G, H, I: "00" is success
std::string SerialNumberInReply(const Link& link);
std::string VersionInReply(const Link& link);
std::string CardIdInReply(const Link& link);
std::string BlockDataInReply(const Link& link);

// The reader's operations: one exchange each, its success rule, and the fields taken.
// S: a reply of exactly 13 bytes
bool ReadSerialNumber(Link& link, std::string& serialNumber, const ExchangeControl& control = {});
// V: any valid reply
bool ReadVersion(Link& link, std::string& version, const ExchangeControl& control = {});
enum class CardAnswer { NoReply, NoCard, Card };
// G: a card is a 27-byte reply with status "00"
CardAnswer ReadCardId(Link& link, std::string& cardId, const ExchangeControl& control = {});
bool ReadBlocks(Link& link, const std::string& cardId, const std::string& firstBlock,
                const std::string& blockNumber, std::string& blockData,
                const ExchangeControl& control = {});
bool WriteBlocks(Link& link, const std::string& cardId, const std::string& firstBlock,
                 const std::string& blockNumber, const std::string& data,
                 const ExchangeControl& control = {});

// The same on the program's link.
std::string ReplyStatus();
std::string SerialNumberInReply();
std::string VersionInReply();
std::string CardIdInReply();
std::string BlockDataInReply();
bool ReadSerialNumber(std::string& serialNumber, const ExchangeControl& control = {});
bool ReadVersion(std::string& version, const ExchangeControl& control = {});
CardAnswer ReadCardId(std::string& cardId, const ExchangeControl& control = {});
bool ReadBlocks(const std::string& cardId, const std::string& firstBlock,
                const std::string& blockNumber, std::string& blockData,
                const ExchangeControl& control = {});
bool WriteBlocks(const std::string& cardId, const std::string& firstBlock,
                 const std::string& blockNumber, const std::string& data,
                 const ExchangeControl& control = {});

// ---- Seams for tests ---------------------------------------------------------------------

// Replaces the program's link's serial ports and clock (null puts the platform's back); a
// reader's Link takes its own when it is made. The port must be closed when the opener changes.
void UseSerialOpener(platform::SerialOpener* opener);
void UseClock(platform::Clock* clock);
// The clock a link runs on (the platform's, or the one a test put in).
platform::Clock& CurrentClock(const Link& link);
platform::Clock& CurrentClock();

} // namespace ReaderLink
