// Frames as a camera lays them out among its sound: chunks of whole sample frames between the
// pictures, so that a frame starts at any byte offset. Quiet sound is full of small numbers, and
// with them of start words; none of them may cost a frame or swallow one.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bitstream/vellix_bitstream.h"
#include "byte_layout.h"
#include "temp_source.h"

namespace {

struct Extent {
    FileOffset start;
    FileOffset end;
    bool operator==(const Extent&) const = default;
};

void PrintTo(const Extent& extent, std::ostream* out) {
    *out << "[" << extent.start << ", " << extent.end << ")";
}

enum class Sound { kZeros, kQuiet16BigEndian, kQuiet16LittleEndian, kQuiet24Stereo };

struct Layout {
    std::string name;
    Sound sound;
    std::vector<std::size_t> chunkBytes;  // before each frame in turn, repeating
};

void PrintTo(const Layout& layout, std::ostream* out) {
    *out << layout.name;
}

void PutWord(Bytes& bytes, std::uint32_t word) {
    bytes.insert(bytes.end(),
                 {static_cast<unsigned char>(word >> 24), static_cast<unsigned char>(word >> 16),
                  static_cast<unsigned char>(word >> 8), static_cast<unsigned char>(word)});
}

// A frame with a header that gives its size (960 x 544), then picture words that form no
// signature at any offset: each byte is odd.
Bytes Frame(std::mt19937& random) {
    Bytes frame;
    PutWord(frame, 0x00010009);
    for (const std::uint32_t word :
         {0x00020001u, 0x12345678u, 0x001403C0u, 0x00150220u, 0xFFE20007u, 0x00120000u}) {
        PutWord(frame, word);
    }
    for (std::size_t i = 0; i < 64 + random() % 64; ++i) {
        PutWord(frame, static_cast<std::uint32_t>(random()) | 0x01010101u);
    }
    PutWord(frame, 0x00040C0C);
    PutWord(frame, 0x00180000);
    return frame;
}

// count bytes of sound: samples between -12 and 12, a whisper that holds the start word's
// numbers 1 and 9 now and then; a chunk whose size does not divide is cut short.
Bytes Chunk(Sound sound, std::size_t count, std::mt19937& random) {
    Bytes bytes;
    while (bytes.size() < count) {
        const auto sample = static_cast<std::int32_t>(random() % 25) - 12;
        const auto bits = static_cast<std::uint32_t>(sample);
        switch (sound) {
            case Sound::kZeros:
                bytes.push_back(0);
                break;
            case Sound::kQuiet16BigEndian:
                bytes.insert(bytes.end(), {static_cast<unsigned char>(bits >> 8),
                                           static_cast<unsigned char>(bits)});
                break;
            case Sound::kQuiet16LittleEndian:
                bytes.insert(bytes.end(), {static_cast<unsigned char>(bits),
                                           static_cast<unsigned char>(bits >> 8)});
                break;
            case Sound::kQuiet24Stereo:
                bytes.insert(bytes.end(), {static_cast<unsigned char>(bits),
                                           static_cast<unsigned char>(bits >> 8),
                                           static_cast<unsigned char>(bits >> 16)});
                break;
        }
    }
    bytes.resize(count);
    return bytes;
}

std::vector<Layout> Layouts() {
    // 29.97 frames per second at 48 kHz: 1601 or 1602 sample frames per picture, in a pattern of
    // five; 24-bit stereo makes chunks of 9,606 and 9,612 bytes, 16-bit mono of 3,202 and 3,204.
    const std::vector<std::size_t> ntsc24 = {9606, 9612, 9606, 9612, 9612};
    const std::vector<std::size_t> ntsc16 = {3202, 3204, 3202, 3204, 3204};
    return {
        {"OneByteOfPaddingBeforeEach", Sound::kZeros, {1}},
        {"TwoBytesOfPaddingBeforeEach", Sound::kZeros, {2}},
        {"ThreeBytesOfPaddingBeforeEach", Sound::kZeros, {3}},
        {"OneTwoThreeBytesOfSound", Sound::kQuiet16BigEndian, {1, 2, 3}},
        {"NtscChunksOf24BitStereo", Sound::kQuiet24Stereo, ntsc24},
        {"NtscChunksOf16BitMonoBigEndian", Sound::kQuiet16BigEndian, ntsc16},
        {"NtscChunksOf16BitMonoLittleEndian", Sound::kQuiet16LittleEndian, ntsc16},
        {"HalfSecondChunksEveryTwelveFrames",
         Sound::kQuiet16BigEndian,
         {96002, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
}

class FramesAmongSound : public testing::TestWithParam<Layout> {};

TEST_P(FramesAmongSound, EveryFrameIsFoundWhereItLies) {
    const Layout& layout = GetParam();
    std::mt19937 random(1);
    Bytes file;
    std::vector<Extent> expected;
    for (std::size_t i = 0; i < 30; ++i) {
        Append(file, Chunk(layout.sound, layout.chunkBytes[i % layout.chunkBytes.size()], random));
        const Bytes frame = Frame(random);
        expected.push_back({file.size(), file.size() + frame.size()});
        Append(file, frame);
    }
    Append(file, Chunk(layout.sound, 5000, random));

    TempSource source(file);
    vellix_bitstream reader(source.path());
    ASSERT_TRUE(reader.IsOpen());
    std::vector<Extent> found;
    FileOffset start = 0;
    FileOffset end = 0;
    FrameType type = 0;
    for (FileOffset from = 0; reader.FindNextFrame(from, start, end, type); from = end) {
        found.push_back({start, end});
    }
    EXPECT_EQ(found, expected);
}

INSTANTIATE_TEST_SUITE_P(Takes, FramesAmongSound, testing::ValuesIn(Layouts()),
                         [](const testing::TestParamInfo<Layout>& info) {
                             return info.param.name;
                         });

// The fixture holds what it is meant to: quiet sound with start words in it.
TEST(FramesAmongSoundFixture, QuietSoundHoldsStartWords) {
    std::mt19937 random(1);
    const Bytes sound = Chunk(Sound::kQuiet16BigEndian, 100000, random);
    std::size_t startWords = 0;
    for (std::size_t at = 0; at + 4 <= sound.size(); ++at) {
        startWords += Bytes(sound.begin() + at, sound.begin() + at + 4) == kStart ? 1 : 0;
    }
    EXPECT_GT(startWords, 20u);
}

}  // namespace
