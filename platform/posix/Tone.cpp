// Tones on Linux: a sine synthesised and played through ALSA's default device. With no sound
// device the open fails within milliseconds and the tone is skipped.
#include "../Tone.h"

#include <alsa/asoundlib.h>

#include <cmath>
#include <vector>

namespace platform {
namespace {

constexpr unsigned SampleRate = 44100;
constexpr unsigned FadeSamples =
    220; // 5 ms in and out, so the tone starts and ends without a click

extern "C" void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

class AlsaTone final : public ToneOutput {
public:
    AlsaTone() { snd_lib_error_set_handler(QuietAlsa); }

    void Beep(uint32_t frequencyHz, uint32_t durationMs) override {
        snd_pcm_t* pcm = nullptr;
        // Non-blocking open: a device held by another program must not make us wait.
        if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) return;
        snd_pcm_nonblock(pcm, 0);
        if (snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1,
                               SampleRate, 1, 100000) == 0) {
            const size_t count = static_cast<size_t>(SampleRate) * durationMs / 1000;
            std::vector<int16_t> samples(count);
            const double step = 2.0 * M_PI * frequencyHz / SampleRate;
            for (size_t i = 0; i < count; ++i) {
                double gain = 1.0;
                if (i < FadeSamples) gain = static_cast<double>(i) / FadeSamples;
                if (count - i < FadeSamples) gain = static_cast<double>(count - i) / FadeSamples;
                samples[i] =
                    static_cast<int16_t>(12000.0 * gain * std::sin(step * static_cast<double>(i)));
            }
            size_t done = 0;
            while (done < count) {
                snd_pcm_sframes_t n = snd_pcm_writei(pcm, samples.data() + done, count - done);
                if (n < 0) n = snd_pcm_recover(pcm, static_cast<int>(n), 1);
                if (n < 0) break;
                done += static_cast<size_t>(n);
            }
            if (done == count) snd_pcm_drain(pcm);
        }
        snd_pcm_close(pcm);
    }
};

} // namespace

ToneOutput& SystemTone() {
    static AlsaTone tone;
    return tone;
}

} // namespace platform
