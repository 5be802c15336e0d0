// Request and reply frames and their checksum: the XOR of every byte from the frame's start
// byte up to the first checksum digit, sent as two upper-case hexadecimal digits, high first.
#include "ReaderLink.h"

#include <cctype>
#include <cstdio>

namespace ReaderLink {
namespace {

// The one checksum rule of both directions: an XOR over a run of bytes from a seed.
uint8_t Xor(uint8_t seed, const uint8_t* data, size_t length) {
    for (size_t i = 0; i < length; ++i)
        seed ^= data[i];
    return seed;
}

} // namespace

uint8_t ComputeChecksum(const uint8_t* data, int length) {
    return Xor(RequestStart, data, length > 0 ? static_cast<size_t>(length) : 0);
}

HexPair ByteToHexPair(uint8_t value) {
    auto digit = [](uint8_t nibble) {
        return static_cast<uint8_t>(nibble < 10 ? 0x30 + nibble : 0x37 + nibble);
    };
    return {digit(static_cast<uint8_t>(value >> 4)), digit(static_cast<uint8_t>(value & 0x0F))};
}

bool VerifyReplyChecksum(const uint8_t* buffer, int length) {
    // The shortest frame is start, two digits and CR; anything shorter has no digits to check.
    if (length < 4) return false;
    HexPair expected = ByteToHexPair(Xor(0, buffer, static_cast<size_t>(length - 3)));
    return buffer[length - 3] == expected.high && buffer[length - 2] == expected.low;
}

namespace {
std::string Framed(uint8_t start, const std::string& content) {
    HexPair digits =
        ByteToHexPair(Xor(start, reinterpret_cast<const uint8_t*>(content.data()), content.size()));
    std::string frame(1, static_cast<char>(start));
    frame += content;
    frame += static_cast<char>(digits.high);
    frame += static_cast<char>(digits.low);
    frame += static_cast<char>(FrameEnd);
    return frame;
}
} // namespace

std::string DescribeBytes(const std::string& bytes) {
    std::string hex, text;
    for (unsigned char c : bytes) {
        char h[4];
        std::snprintf(h, sizeof h, "%02X ", c);
        hex += h;
        text += std::isprint(c) ? static_cast<char>(c) : '.';
    }
    if (!hex.empty()) hex.pop_back();
    return hex + "  |" + text + "|";
}

std::string RequestFrame(const std::string& text) {
    return Framed(RequestStart, text);
}
std::string ReplyFrame(const std::string& body) {
    return Framed(ReplyStart, body);
}

bool ParseRequestFrame(const std::string& frame, std::string& text) {
    if (frame.size() < 4 || static_cast<uint8_t>(frame.front()) != RequestStart ||
        static_cast<uint8_t>(frame.back()) != FrameEnd)
        return false;
    std::string content = frame.substr(1, frame.size() - 4);
    if (RequestFrame(content) != frame) return false;
    text = content;
    return true;
}

bool IsHexDigits(const std::string& text) {
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

} // namespace ReaderLink
