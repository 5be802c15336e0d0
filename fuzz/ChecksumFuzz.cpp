// Fuzz target: VerifyReplyChecksum on any buffer and any length, against the rule written out
// plainly here.
#include "link/ReaderLink.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte chooses how much of the rest counts as the frame, short lengths included.
    const size_t available = size - 1;
    const size_t length = data[0] < 0xF0 ? available : data[0] - 0xF0;
    if (length > available) return 0;
    // A copy of exactly `length` bytes, so a read past the frame is a sanitizer error.
    std::vector<uint8_t> frame(data + 1, data + 1 + length);
    const bool verdict = ReaderLink::VerifyReplyChecksum(frame.data(), static_cast<int>(length));

    bool expected = false;
    if (length >= 4) {
        unsigned sum = 0;
        for (size_t i = 0; i + 3 < length; ++i)
            sum ^= frame[i];
        const char* digits = "0123456789ABCDEF";
        expected = frame[length - 3] == digits[sum >> 4] && frame[length - 2] == digits[sum & 15];
    }
    if (verdict != expected) std::abort();
    return 0;
}
