/*
 * Sends tones to a replaceable output, chosen per call.
 */
#include "Tone.h"

namespace platform {
namespace {
ToneOutput* current = nullptr;
} // namespace

void Beep(uint32_t frequencyHz, uint32_t durationMs) {
    (current ? *current : SystemTone()).Beep(frequencyHz, durationMs);
}

void UseToneOutput(ToneOutput* output) {
    // Only borrowed: it must outlive its use here.
    current = output;
}

} // namespace platform
