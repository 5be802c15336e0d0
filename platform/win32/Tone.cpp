// Tones on Windows: the system's Beep, which returns when the tone has ended.
#include "../Tone.h"

#include <windows.h>

namespace platform {
namespace {

class Win32Tone final : public ToneOutput {
public:
    void Beep(uint32_t frequencyHz, uint32_t durationMs) override {
        ::Beep(frequencyHz, durationMs);
    }
};

} // namespace

ToneOutput& SystemTone() {
    static Win32Tone tone;
    return tone;
}

} // namespace platform
