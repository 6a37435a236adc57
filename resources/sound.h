// The new-message sound: a short two-tone chime, synthesised so that the shipped file can
// be made again from source.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace vastren::resources {

inline constexpr std::string_view kMessageSoundPath = "Sounds/Message.wav";
inline constexpr std::uint32_t kMessageSoundRate = 22050;
inline constexpr std::uint16_t kMessageSoundBits = 16;
inline constexpr std::uint16_t kMessageSoundChannels = 1;
inline constexpr std::uint32_t kWavHeaderSize = 44;

// 16-bit signed mono samples of the chime.
std::vector<std::int16_t> MessageSoundSamples();

// The complete wave file: RIFF header, "fmt " chunk (PCM) and "data" chunk.
std::vector<std::uint8_t> EncodeWav(const std::vector<std::int16_t>& samples,
                                    std::uint32_t sampleRate);

// The folder the build installs its data into ("share/vastren/" under the install prefix,
// ending in "/"); the sound is looked for there when the program directory has none.
std::string_view InstalledDataDir();

inline std::vector<std::uint8_t> MessageSoundWav() {
    return EncodeWav(MessageSoundSamples(), kMessageSoundRate);
}

}  // namespace vastren::resources
