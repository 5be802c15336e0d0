/*
 * Turns one request text into one reply body by its first letter, working on a flat byte array in
 * which block n starts at n * BlockSize. Reads and writes first go through one range check, which
 * turns the block field into a count and gives the status that the reply carries. A write stores
 * nothing until its whole data has parsed, then raises a flag that a later call takes and clears.
 * The same memory can be written out as text and loaded back, where one bad line leaves it
 * unchanged.
 */
#include "ReaderModel.h"

#include "link/ReaderLink.h"

#include <cctype>
#include <cstdio>
#include <sstream>

namespace sim {
namespace {

namespace Status = ReaderLink::Status;

constexpr int IdDigits = 16;
// 16 + 2 + 2 = 20 characters, counted without the command letter, which Answer cuts off first.
constexpr int ParamsBeforeData = IdDigits + 4; // ID, first block, block number

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Upper-case hexadecimal digit pairs only, as the line protocol writes them.
bool ParseHexByte(const std::string& s, size_t at, int& value) {
    if (at + 2 > s.size()) return false;
    int high = HexValue(s[at]), low = HexValue(s[at + 1]);
    if (high < 0 || low < 0) return false;
    value = high * 16 + low;
    return true;
}

std::string Hex(uint8_t v) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", v);
    return digits;
}

} // namespace

ReaderModel::ReaderModel(Settings settings)
    : settings_(std::move(settings)), memory_(static_cast<size_t>(BlockCount) * BlockSize) {
    // A recognisable pattern, so a read shows where it came from: block n holds n, n, n, n.
    for (int block = 0; block < BlockCount; ++block)
        for (int i = 0; i < BlockSize; ++i)
            memory_[block * BlockSize + i] = static_cast<uint8_t>(block);
}

std::string ReaderModel::Answer(const std::string& request) {
    if (request.empty()) return std::string("?") + Status::UnknownCommand;
    const std::string params = request.substr(1);
    switch (request[0]) {
    case 'S':
        return "S" + settings_.serialNumber;
    case 'V':
        return "V" + settings_.version;
    case 'G':
        if (!settings_.cardPresent) return std::string("G") + Status::NoCard;
        // The ID's length goes out in bytes: 16 digits / 2 = 8, sent as "08".
        return std::string("G") + Status::Ok + Hex(IdDigits / 2) + "00" + settings_.cardId;
    case 'H':
        return ReadBlocks(params);
    case 'I':
        return WriteBlocks(params);
    default:
        return std::string(1, request[0]) + Status::UnknownCommand;
    }
}

// The order decides which status wins: a missing card hides a wrong ID, and a wrong ID hides bad
// block fields. The outputs count only when the result is Ok.
std::string ReaderModel::CheckRange(const std::string& params, int& first, int& count,
                                    int& number) {
    if (!settings_.cardPresent) return Status::NoCard;
    if (params.size() < ParamsBeforeData) {
        // Without an ID the parameters are only the two block fields.
        return params.size() == 4 ? Status::WrongCard : Status::BadParameters;
    }
    if (params.compare(0, IdDigits, settings_.cardId) != 0) return Status::WrongCard;
    if (!ParseHexByte(params, IdDigits, first) || !ParseHexByte(params, IdDigits + 2, number))
        return Status::BadParameters;
    // Field "03" means three blocks as a count, four as further blocks.
    if (settings_.blocksAs == Settings::BlocksAs::Count)
        count = number == 0 ? 1 : number;
    else
        count = number + 1;
    // Blocks run from 0 to 255: first 254 with two blocks gives 256 and passes, with three 257 and
    // fails.
    if (first + count > BlockCount) return Status::BlockOutOfRange;
    return Status::Ok;
}

std::string ReaderModel::ReadBlocks(const std::string& params) {
    int first = 0, count = 0, number = 0;
    std::string status = CheckRange(params, first, count, number);
    if (status == Status::Ok && params.size() != ParamsBeforeData) status = Status::BadParameters;
    // A refused read still carries a block number, "00", so its header keeps the five characters
    // of a good reply.
    if (status != Status::Ok) return "H" + status + "00";
    // The reply names the blocks as the request did.
    std::string body = std::string("H") + Status::Ok + Hex(static_cast<uint8_t>(number));
    for (int i = first * BlockSize; i < (first + count) * BlockSize; ++i)
        body += Hex(memory_[i]);
    return body;
}

std::string ReaderModel::WriteBlocks(const std::string& params) {
    int first = 0, count = 0, number = 0;
    std::string status = CheckRange(params, first, count, number);
    const std::string data =
        params.size() > ParamsBeforeData ? params.substr(ParamsBeforeData) : "";
    // The bytes are collected here first, so that a bad digit near the end leaves the card's
    // memory untouched.
    std::vector<uint8_t> bytes;
    if (status == Status::Ok) {
        // The data must fill the named blocks exactly.
        if (data.size() != static_cast<size_t>(count) * BlockSize * 2)
            status = Status::BadParameters;
        for (size_t at = 0; status == Status::Ok && at < data.size(); at += 2) {
            int v = 0;
            if (!ParseHexByte(data, at, v)) status = Status::BadParameters;
            bytes.push_back(static_cast<uint8_t>(v));
        }
    }
    if (status != Status::Ok) return "I" + status;
    for (size_t i = 0; i < bytes.size(); ++i)
        memory_[static_cast<size_t>(first) * BlockSize + i] = bytes[i];
    memoryChanged_ = true;
    return std::string("I") + Status::Ok;
}

std::string ReaderModel::MemoryText() const {
    std::string text;
    for (int block = 0; block < BlockCount; ++block) {
        text += Hex(static_cast<uint8_t>(block)) + ":";
        for (int i = 0; i < BlockSize; ++i)
            text += " " + Hex(memory_[block * BlockSize + i]);
        text += "\n";
    }
    return text;
}

bool ReaderModel::LoadMemoryText(const std::string& text, std::string& error) {
    // Lines are read into a copy: blocks the text doesn't name keep their bytes, a block named
    // twice takes the later line, and an error drops the copy.
    std::vector<uint8_t> memory = memory_;
    std::istringstream lines(text);
    std::string line;
    int lineNumber = 0;
    while (std::getline(lines, line)) {
        ++lineNumber;
        std::string digits;
        // Spacing goes and # ends the line, so "1A: 12345678" and "1a: 12 34 56 78" both become
        // the 11 characters "1A:12345678".
        for (char c : line) {
            if (c == '#') break;
            if (!std::isspace(static_cast<unsigned char>(c)))
                digits += static_cast<char>(std::toupper(c));
        }
        if (digits.empty()) continue;
        int block = 0;
        // Two hexadecimal digits reach 255 at most, so the block lies inside the memory.
        bool ok = digits.size() == 3 + BlockSize * 2 && digits[2] == ':' &&
                  ParseHexByte(digits, 0, block);
        for (int i = 0; ok && i < BlockSize; ++i) {
            int v = 0;
            ok = ParseHexByte(digits, 3 + i * 2, v);
            memory[block * BlockSize + i] = static_cast<uint8_t>(v);
        }
        if (!ok) {
            error = "line " + std::to_string(lineNumber) + ": expected \"HH: HH HH HH HH\"";
            return false;
        }
    }
    // memoryChanged_ stays as it was: loading isn't a change that TakeMemoryChanged reports.
    memory_ = memory;
    return true;
}

bool ReaderModel::TakeMemoryChanged() {
    bool changed = memoryChanged_;
    memoryChanged_ = false;
    return changed;
}

} // namespace sim
