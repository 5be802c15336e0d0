// The run IDs a reading of records has met, so that a line copied in a journal counts once, as
// the plant's database keeps one row a run ID. Each ID is kept exactly, never by a hash alone:
// a run is never taken for another's copy and left out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace records {

class SeenRunIds {
public:
    // True the first time an ID is met; false each time after.
    bool First(std::string_view runId);

private:
    // An ID as this program makes them (a UUID: 36 characters, hexadecimal digits in lower case
    // and four dashes) as its 128 bits: a million runs take some 32 MB. Any other as its text.
    struct Bits {
        uint64_t high = 0, low = 0;
    };
    static bool AsBits(std::string_view runId, Bits& bits);
    bool Place(const Bits& bits);

    std::vector<Bits> slots_; // open addressing, a power of two long; all zero: empty
    size_t used_ = 0;
    bool nilSeen_ = false; // the all-zero UUID, which an empty slot cannot tell apart
    std::unordered_set<std::string> others_;
};

} // namespace records
