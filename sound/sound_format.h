// The layout of uncompressed sound as a camera writes it beside its frames: sample frames a
// second, channels, and how one sample of one channel is stored. A sample frame holds one sample
// of every channel; a chunk of sound is a whole number of them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

enum class SampleEncoding { Integer, Float };

struct SoundFormat {
    std::int32_t rate = 0;  // sample frames a second
    std::int16_t channels = 0;
    std::int16_t bytesPerSample = 0;                    // 2, 3 or 4
    SampleEncoding encoding = SampleEncoding::Integer;  // Float only with 4 bytes a sample
    bool bigEndian = true;

    std::int32_t BytesPerFrame() const { return channels * bytesPerSample; }
    bool operator==(const SoundFormat&) const = default;
};

// The rates, channel counts and sample layouts a camera's uncompressed sound comes in.
inline constexpr std::int32_t kSoundRates[] = {32000, 44100, 48000, 88200, 96000};
inline constexpr std::int16_t kMostChannels = 8;

// The rates a user may state: those of every recorder's uncompressed sound.
inline constexpr std::int32_t kLowestStatedRate = 8000;
inline constexpr std::int32_t kHighestStatedRate = 192000;

// A format as the user states it: RATE:CHANNELS:LAYOUT, LAYOUT one of s16be, s16le, s24be, s24le,
// s32be, s32le, f32be, f32le. Nothing when the text is not such a format.
std::optional<SoundFormat> ParseSoundFormat(std::string_view text);

// The format in the report's words: "48000 Hz, 2 channels, 16-bit big-endian".
std::string DescribeSoundFormat(const SoundFormat& format);
