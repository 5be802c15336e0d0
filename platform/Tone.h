// Tones: a sine of a frequency and a length, returning when it has played. Where there is no
// sound device the call returns without sound, and never later than the tone would have ended.
#pragma once

#include <cstdint>

namespace platform {

class ToneOutput {
public:
    virtual ~ToneOutput() = default;
    virtual void Beep(uint32_t frequencyHz, uint32_t durationMs) = 0;
};

ToneOutput& SystemTone();

// Sounds a tone through the current output: the system's, or the one a test put in.
void Beep(uint32_t frequencyHz, uint32_t durationMs);
void UseToneOutput(ToneOutput* output); // null puts the system's back

} // namespace platform
