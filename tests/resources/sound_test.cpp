/*
 * Checks the message sound in two forms: the WAV file in the resources directory, whose header is
 * decoded field by field, and the samples the generator makes. The two are compared with each
 * other, so a change to the generator also needs a new file. Another test checks the form of the
 * installed data path.
 */
#include "resources/sound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace vastren::resources {
namespace {

// A file that cannot be opened gives an empty vector and no error, which is why the tests check
// the size before they index into it.
std::vector<std::uint8_t> ReadShippedSound() {
    std::ifstream in(std::string(VASTREN_RESOURCES_DIR) + "/" + std::string(kMessageSoundPath),
                     std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Builds the value from the last byte down to the first: the bytes 22 56 (hex) give 0x56, then
// 0x5622, which is 22050. There is no bounds check, so at + bytes must not pass the end.
std::uint32_t Le(const std::vector<std::uint8_t>& b, std::size_t at, int bytes) {
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        value = value << 8 | b[at + static_cast<std::size_t>(i)];
    }
    return value;
}

std::string Tag(const std::vector<std::uint8_t>& b, std::size_t at) {
    return std::string(b.begin() + static_cast<std::ptrdiff_t>(at),
                       b.begin() + static_cast<std::ptrdiff_t>(at + 4));
}

TEST(MessageSound, ShippedFileIsAValidShortPcmWave) {
    const auto wav = ReadShippedSound();
    ASSERT_GE(wav.size(), kWavHeaderSize);
    EXPECT_EQ(Tag(wav, 0), "RIFF");
    // The RIFF size leaves out the tag and the size field itself, which take 8 bytes.
    EXPECT_EQ(Le(wav, 4, 4), wav.size() - 8);
    EXPECT_EQ(Tag(wav, 8), "WAVE");
    EXPECT_EQ(Tag(wav, 12), "fmt ");
    EXPECT_EQ(Le(wav, 16, 4), 16u);
    EXPECT_EQ(Le(wav, 20, 2), 1u) << "PCM";
    EXPECT_EQ(Le(wav, 22, 2), 1u) << "mono";
    EXPECT_EQ(Le(wav, 24, 4), 22050u);
    EXPECT_EQ(Le(wav, 28, 4), 22050u * 2) << "byte rate";
    EXPECT_EQ(Le(wav, 32, 2), 2u) << "block align";
    EXPECT_EQ(Le(wav, 34, 2), 16u);
    EXPECT_EQ(Tag(wav, 36), "data");
    const std::uint32_t dataSize = Le(wav, 40, 4);
    EXPECT_EQ(dataSize, wav.size() - kWavHeaderSize);
    EXPECT_EQ(dataSize % 2, 0u);
    // Two bytes a sample at 22050 samples a second: the limits below allow more than 8820 and
    // fewer than 44100 data bytes.
    const double seconds = dataSize / 2.0 / 22050.0;
    EXPECT_GT(seconds, 0.2);
    EXPECT_LT(seconds, 1.0);
}

TEST(MessageSound, ShippedFileIsWhatTheGeneratorMakes) {
    // Another maths library may round a sample differently by one step, no more.
    const auto shipped = ReadShippedSound();
    const auto made = MessageSoundWav();
    ASSERT_EQ(shipped.size(), made.size())
        << "regenerate with make_message_sound resources/Sounds/Message.wav";
    ASSERT_GE(made.size(), kWavHeaderSize);
    // The header holds no rounded samples, so it must match byte for byte.
    EXPECT_TRUE(std::equal(made.begin(), made.begin() + kWavHeaderSize, shipped.begin()));
    for (std::size_t at = kWavHeaderSize; at + 1 < made.size(); at += 2) {
        // The cast brings the sign back: 0xFFFF becomes -1, one step from 0, where the unsigned
        // values would differ by 65535.
        const auto a = static_cast<std::int16_t>(Le(shipped, at, 2));
        const auto b = static_cast<std::int16_t>(Le(made, at, 2));
        ASSERT_LE(std::abs(a - b), 1) << "sample at byte " << at;
    }
}

TEST(MessageSound, InstalledDataDirIsWhereTheSoundIsInstalled) {
    const std::string_view dir = InstalledDataDir();
    EXPECT_TRUE(dir.ends_with("/share/vastren/")) << dir;
    EXPECT_TRUE(dir.starts_with("/")) << dir;
}

TEST(MessageSound, IsAudibleWithoutClippingOrClicks) {
    const auto samples = MessageSoundSamples();
    // minmax, front and back need at least one sample.
    ASSERT_FALSE(samples.empty());
    const auto [low, high] = std::ranges::minmax(samples);
    EXPECT_GT(high, 8000) << "too quiet";
    // A sample at either end of the 16-bit range counts as clipped, so the peaks must stay at
    // least one step inside it.
    EXPECT_LT(high, 32767) << "clipped";
    EXPECT_GT(low, -32768) << "clipped";
    // Starts and ends at silence, so playing it does not click.
    EXPECT_LT(std::abs(samples.front()), 200);
    EXPECT_LT(std::abs(samples.back()), 200);
}

}  // namespace
}  // namespace vastren::resources
