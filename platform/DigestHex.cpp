/*
 * Turns raw bytes into hexadecimal text through a digit table.
 */
#include "platform/Digest.h"

namespace platform {

std::string LowerHex(const unsigned char* bytes, size_t count) {
    static const char* const Digits = "0123456789abcdef";
    std::string hex;
    hex.reserve(count * 2);
    for (size_t i = 0; i < count; ++i) {
        // The high half goes first, so 0x3A becomes "3a".
        hex += Digits[bytes[i] >> 4];
        hex += Digits[bytes[i] & 15];
    }
    return hex;
}

} // namespace platform
