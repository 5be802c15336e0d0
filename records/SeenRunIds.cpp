#include "SeenRunIds.h"

#include <algorithm>
#include <string>

namespace records {

bool SeenRunIds::AsBits(std::string_view id, Bits& bits) {
    if (id.size() != 36) return false;
    bits = Bits{};
    int digits = 0;
    for (size_t i = 0; i < id.size(); ++i) {
        const char c = id[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return false;
            continue;
        }
        const char* const hex = "0123456789abcdef";
        const char* digit = std::char_traits<char>::find(hex, 16, c);
        // Upper case is kept as text: the database tells "A" from "a".
        if (digit == nullptr) return false;
        const uint64_t value = static_cast<uint64_t>(digit - hex);
        uint64_t& half = digits < 16 ? bits.high : bits.low;
        half = half << 4 | value;
        ++digits;
    }
    return true;
}

bool SeenRunIds::First(std::string_view runId) {
    Bits bits;
    if (!AsBits(runId, bits)) return others_.emplace(runId).second;
    if (bits.high == 0 && bits.low == 0) {
        const bool first = !nilSeen_;
        nilSeen_ = true;
        return first;
    }
    // Kept at most half full, so that a probe ends soon.
    if (2 * (used_ + 1) > slots_.size()) {
        std::vector<Bits> old(std::max<size_t>(1024, slots_.size() * 2));
        old.swap(slots_);
        used_ = 0;
        for (const Bits& b : old)
            if (b.high != 0 || b.low != 0) Place(b);
    }
    return Place(bits);
}

bool SeenRunIds::Place(const Bits& bits) {
    const size_t mask = slots_.size() - 1;
    // The low half is a version 7 ID's random part; the high half its time and counter.
    const uint64_t mixed = (bits.low ^ (bits.high * 0x9E3779B97F4A7C15ULL));
    for (size_t i = static_cast<size_t>(mixed ^ (mixed >> 29)) & mask;; i = (i + 1) & mask) {
        Bits& slot = slots_[i];
        if (slot.high == bits.high && slot.low == bits.low) return false;
        if (slot.high == 0 && slot.low == 0) {
            slot = bits;
            ++used_;
            return true;
        }
    }
}

} // namespace records
