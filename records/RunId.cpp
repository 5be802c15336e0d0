#include "RunId.h"

#include <array>
#include <cstdio>
#include <mutex>
#include <random>

namespace records {

std::string NewRunId(uint64_t unixMs) {
    static std::mutex lock;
    static std::mt19937_64 random{std::random_device{}() ^
                                  (static_cast<uint64_t>(std::random_device{}()) << 32)};
    static uint64_t lastMs = 0;
    static uint32_t counter = 0;
    uint64_t randomBits;
    uint32_t sequence;
    {
        const std::lock_guard<std::mutex> guard(lock);
        // A clock that stepped back keeps the last time: the order of IDs is kept.
        if (unixMs <= lastMs) {
            unixMs = lastMs;
            if (++counter > 0xFFF) {
                ++unixMs; // 4096 IDs in one millisecond: borrow the next one
                counter = 0;
            }
        } else {
            counter = static_cast<uint32_t>(random() & 0x3FF); // leaves room to count up
        }
        lastMs = unixMs;
        sequence = counter;
        randomBits = random();
    }
    const uint64_t high = (unixMs & 0xFFFFFFFFFFFFull) << 16 | 0x7000u | (sequence & 0xFFF);
    const uint64_t low = (randomBits & 0x3FFFFFFFFFFFFFFFull) | 0x8000000000000000ull;
    char text[37];
    std::snprintf(text, sizeof text, "%08x-%04x-%04x-%04x-%012llx",
                  static_cast<unsigned>(high >> 32), static_cast<unsigned>((high >> 16) & 0xFFFF),
                  static_cast<unsigned>(high & 0xFFFF), static_cast<unsigned>(low >> 48),
                  static_cast<unsigned long long>(low & 0xFFFFFFFFFFFFull));
    return text;
}

bool IsRunId(std::string_view text) {
    // Read for every line of a journal's summary: a table, not a test of ranges for each
    // character.
    static const auto hex = [] {
        std::array<bool, 256> digits{};
        for (const char c : std::string_view("0123456789abcdefABCDEF"))
            digits[static_cast<unsigned char>(c)] = true;
        return digits;
    }();
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' ||
        text[23] != '-')
        return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (!hex[static_cast<unsigned char>(text[i])] && i != 8 && i != 13 && i != 18 && i != 23)
            return false;
    // The version's digit, and the variant's two high bits (10: 8, 9, a or b).
    const char variant = static_cast<char>(text[19] | 0x20); // 'A' and 'B' as 'a' and 'b'
    return text[14] == '7' &&
           (variant == '8' || variant == '9' || variant == 'a' || variant == 'b');
}

void TakeRunIdCase(std::string& runId) {
    for (char& c : runId)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

} // namespace records
