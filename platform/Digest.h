// The SHA-256 of a text, as the system's cryptography gives it: CNG (bcrypt) on Windows, Nettle
// elsewhere.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// 64 lower-case hexadecimal digits; empty when the system could not make it.
std::string Sha256Hex(std::string_view bytes);

// Bytes as lower-case hexadecimal digits, two a byte.
std::string LowerHex(const unsigned char* bytes, size_t count);

} // namespace platform
