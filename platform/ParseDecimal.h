// Whole decimal numbers as this program's texts write them: digits only (no sign, no spaces,
// no leading "+"), within a range. One rule for every option, file name and field.
#pragma once

#include <charconv>
#include <string_view>

namespace platform {

// True, with the value, when `text` is all digits and the number lies in [low, high].
inline bool ParseDecimal(std::string_view text, long long low, long long high, long long& value) {
    if (text.empty() || text.front() < '0' || text.front() > '9') return false;
    long long v = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (error != std::errc() || end != text.data() + text.size() || v < low || v > high)
        return false;
    value = v;
    return true;
}

template <typename Int>
bool ParseDecimal(std::string_view text, long long low, long long high, Int& value) {
    long long v = 0;
    if (!ParseDecimal(text, low, high, v)) return false;
    value = static_cast<Int>(v);
    return true;
}

} // namespace platform
