#include "resources/sound.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vastren::resources {
namespace {

struct Tone {
    double start;      // seconds
    double frequency;  // Hz
    double amplitude;  // of the full scale
    double decay;      // time constant in seconds
};

// G5 then E6, a major sixth: bright, yet not shrill on small speakers.
constexpr Tone kTones[] = {
    {0.000, 783.99, 0.40, 0.16},
    {0.110, 1318.51, 0.34, 0.20},
};
constexpr double kDuration = 0.62;
constexpr double kAttack = 0.004;   // avoids a click at each onset
constexpr double kRelease = 0.060;  // fades the tail to silence
constexpr double kOvertone = 0.18;  // a little of the octave gives a bell-like colour

void AppendLe(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

}  // namespace

std::vector<std::int16_t> MessageSoundSamples() {
    const auto count = static_cast<std::size_t>(kDuration * kMessageSoundRate);
    std::vector<std::int16_t> samples(count);
    for (std::size_t n = 0; n < count; ++n) {
        const double t = static_cast<double>(n) / kMessageSoundRate;
        double value = 0.0;
        for (const Tone& tone : kTones) {
            const double local = t - tone.start;
            if (local < 0.0) {
                continue;
            }
            const double envelope = std::min(1.0, local / kAttack) * std::exp(-local / tone.decay);
            const double phase = 2.0 * std::numbers::pi * tone.frequency * local;
            value += tone.amplitude * envelope *
                     (std::sin(phase) + kOvertone * std::sin(2.0 * phase)) / (1.0 + kOvertone);
        }
        const double remaining = kDuration - t;
        value *= std::min(1.0, remaining / kRelease);
        const double scaled = std::clamp(value, -1.0, 1.0) * 32767.0;
        samples[n] = static_cast<std::int16_t>(std::lround(scaled));
    }
    return samples;
}

std::vector<std::uint8_t> EncodeWav(const std::vector<std::int16_t>& samples,
                                    std::uint32_t sampleRate) {
    const std::uint32_t blockAlign = kMessageSoundChannels * kMessageSoundBits / 8;
    const auto dataSize = static_cast<std::uint32_t>(samples.size() * blockAlign);
    std::vector<std::uint8_t> out;
    out.reserve(kWavHeaderSize + dataSize);
    const auto tag = [&out](std::string_view text) {
        // One byte at a time: GCC's -O3 range insert warns falsely here.
        for (const char c : text) {
            out.push_back(static_cast<std::uint8_t>(c));
        }
    };
    tag("RIFF");
    AppendLe(out, kWavHeaderSize - 8 + dataSize, 4);
    tag("WAVE");
    tag("fmt ");
    AppendLe(out, 16, 4);  // PCM format chunk size
    AppendLe(out, 1, 2);   // PCM
    AppendLe(out, kMessageSoundChannels, 2);
    AppendLe(out, sampleRate, 4);
    AppendLe(out, sampleRate * blockAlign, 4);
    AppendLe(out, blockAlign, 2);
    AppendLe(out, kMessageSoundBits, 2);
    tag("data");
    AppendLe(out, dataSize, 4);
    for (const std::int16_t sample : samples) {
        AppendLe(out, static_cast<std::uint16_t>(sample), 2);
    }
    return out;
}

std::string_view InstalledDataDir() {
    return VASTREN_INSTALL_DATADIR "/";
}

}  // namespace vastren::resources
