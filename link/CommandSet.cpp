// The reader's commands: how each request text is composed, when its reply counts as success,
// and which characters of the reply are taken out. Fields are copied as characters; nothing is
// decoded from hexadecimal.
#include "ReaderLink.h"

namespace ReaderLink {

std::string TakeText(const std::string& text, int offset, int count) {
    // The range is tested before the casts because a negative offset would turn into a huge
    // size_t, and substr throws when the offset lies past the end. A count that runs over the end
    // needs no test: substr clips it.
    if (offset < 0 || count <= 0 || static_cast<size_t>(offset) >= text.size()) return {};
    return text.substr(static_cast<size_t>(offset), static_cast<size_t>(count));
}

// SendCommand compares a request's first character with the letter in the reply, so each request
// has to begin with its command letter.
std::string SerialNumberRequest() {
    return "S";
}
std::string VersionRequest() {
    return "V";
}
std::string CardIdRequest() {
    return "G";
}

std::string ReadBlocksRequest(const std::string& cardId, const std::string& firstBlock,
                              const std::string& blockNumber) {
    return "H" + cardId + firstBlock + blockNumber;
}

// With a 16-character card ID and two characters in each block field, 21 characters precede the
// data. LongestCommand (255) then leaves 234, enough for 29 blocks of 8 digits; 30 blocks make 261
// characters, which SendCommand refuses unsent.
std::string WriteBlocksRequest(const std::string& cardId, const std::string& firstBlock,
                               const std::string& blockNumber, const std::string& data) {
    return "I" + cardId + firstBlock + blockNumber + data;
}

// Reply layouts, as offsets into the whole frame (offset 0 is the 0x02).
namespace {
constexpr int StatusOffset = 2, StatusLength = 2;
// The start byte and the letter, 8 characters, two checksum digits and the CR add up to the 13
// bytes of SerialNumberReplyLength.
constexpr int SerialNumberOffset = 2, SerialNumberLength = 8;
constexpr int VersionOffset = 2, VersionLength = 16;
// The ID ends at offset 24; the 3 closing bytes make the 27 of CardReplyLength.
constexpr int CardIdOffset = 8, CardIdLength = 16;
constexpr int BlockDataOffset = 6, BlockDataOverhead = 9; // 6 before the data, 3 after
const char* const StatusOk = Status::Ok;
} // namespace

std::string StatusMeaning(const std::string& status) {
    static const struct {
        const char* status;
        const char* meaning;
    } meanings[] = {
        {Status::NoCard, "no card in the field"},
        {Status::WrongCard, "the card ID does not match the card (or none was sent)"},
        {Status::BlockOutOfRange, "a block out of range"},
        {Status::BadParameters, "parameters not hexadecimal, or write data of the wrong length"},
        {Status::WriteNotTaken, "the card did not take the write"},
        {Status::UnknownCommand, "a command the reader does not know"},
    };
    for (const auto& m : meanings)
        if (status == m.status) return m.meaning;
    return {};
}

std::string ReplyStatus(const Link& link) {
    return TakeText(ReplyText(link), StatusOffset, StatusLength);
}
std::string SerialNumberInReply(const Link& link) {
    return TakeText(ReplyText(link), SerialNumberOffset, SerialNumberLength);
}
std::string VersionInReply(const Link& link) {
    return TakeText(ReplyText(link), VersionOffset, VersionLength);
}
std::string CardIdInReply(const Link& link) {
    return TakeText(ReplyText(link), CardIdOffset, CardIdLength);
}
std::string BlockDataInReply(const Link& link) {
    return TakeText(ReplyText(link), BlockDataOffset, ReplyLength(link) - BlockDataOverhead);
}

bool ReadSerialNumber(Link& link, std::string& serialNumber, const ExchangeControl& control) {
    if (!SendCommand(link, SerialNumberRequest(), control) ||
        ReplyLength(link) != SerialNumberReplyLength)
        return false;
    serialNumber = SerialNumberInReply(link);
    return true;
}

bool ReadVersion(Link& link, std::string& version, const ExchangeControl& control) {
    if (!SendCommand(link, VersionRequest(), control)) return false;
    version = VersionInReply(link);
    return true;
}

CardAnswer ReadCardId(Link& link, std::string& cardId, const ExchangeControl& control) {
    if (!SendCommand(link, CardIdRequest(), control)) return CardAnswer::NoReply;
    // Any other valid answer means there is no card in the field.
    if (ReplyLength(link) != CardReplyLength || ReplyStatus(link) != StatusOk)
        return CardAnswer::NoCard;
    cardId = CardIdInReply(link);
    return CardAnswer::Card;
}

bool ReadBlocks(Link& link, const std::string& cardId, const std::string& firstBlock,
                const std::string& blockNumber, std::string& blockData,
                const ExchangeControl& control) {
    if (!SendCommand(link, ReadBlocksRequest(cardId, firstBlock, blockNumber), control) ||
        ReplyStatus(link) != StatusOk)
        return false;
    blockData = BlockDataInReply(link);
    return true;
}

bool WriteBlocks(Link& link, const std::string& cardId, const std::string& firstBlock,
                 const std::string& blockNumber, const std::string& data,
                 const ExchangeControl& control) {
    return SendCommand(link, WriteBlocksRequest(cardId, firstBlock, blockNumber, data), control) &&
           ReplyStatus(link) == StatusOk;
}

// ---- The program's link ------------------------------------------------------------------

std::string ReplyStatus() {
    return ReplyStatus(ProgramLink());
}
std::string SerialNumberInReply() {
    return SerialNumberInReply(ProgramLink());
}
std::string VersionInReply() {
    return VersionInReply(ProgramLink());
}
std::string CardIdInReply() {
    return CardIdInReply(ProgramLink());
}
std::string BlockDataInReply() {
    return BlockDataInReply(ProgramLink());
}
bool ReadSerialNumber(std::string& serialNumber, const ExchangeControl& control) {
    return ReadSerialNumber(ProgramLink(), serialNumber, control);
}
bool ReadVersion(std::string& version, const ExchangeControl& control) {
    return ReadVersion(ProgramLink(), version, control);
}
CardAnswer ReadCardId(std::string& cardId, const ExchangeControl& control) {
    return ReadCardId(ProgramLink(), cardId, control);
}
bool ReadBlocks(const std::string& cardId, const std::string& firstBlock,
                const std::string& blockNumber, std::string& blockData,
                const ExchangeControl& control) {
    return ReadBlocks(ProgramLink(), cardId, firstBlock, blockNumber, blockData, control);
}
bool WriteBlocks(const std::string& cardId, const std::string& firstBlock,
                 const std::string& blockNumber, const std::string& data,
                 const ExchangeControl& control) {
    return WriteBlocks(ProgramLink(), cardId, firstBlock, blockNumber, data, control);
}

} // namespace ReaderLink
