// Reply frames for tests, built independently of the code under test.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace testing_support {

// start + content + the two checksum digits (XOR from the start byte on) + 0x0D.
inline std::string MakeFrame(char start, const std::string& content) {
    unsigned sum = static_cast<unsigned char>(start);
    for (unsigned char c : content)
        sum ^= c;
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", sum & 0xFF);
    return std::string(1, start) + content + digits + "\r";
}

inline std::string MakeReply(const std::string& body) {
    return MakeFrame('\x02', body);
}
inline std::string MakeRequest(const std::string& text) {
    return MakeFrame('\x01', text);
}

} // namespace testing_support
