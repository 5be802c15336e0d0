// Reply frames for tests, built independently of the code under test.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace testing_support {

// 0x02 + body + the two checksum digits (XOR from the 0x02 on) + 0x0D.
inline std::string MakeReply(const std::string& body) {
    unsigned sum = 0x02;
    for (unsigned char c : body) sum ^= c;
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", sum & 0xFF);
    return std::string("\x02") + body + digits + "\r";
}

// 0x01 + text + digits (XOR from the 0x01 on) + 0x0D.
inline std::string MakeRequest(const std::string& text) {
    unsigned sum = 0x01;
    for (unsigned char c : text) sum ^= c;
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", sum & 0xFF);
    return std::string("\x01") + text + digits + "\r";
}

} // namespace testing_support
