// The layout of uncompressed sound as a camera writes it beside its frames: sample frames a
// second, channels, and how one sample of one channel is stored. A sample frame holds one sample
// of every channel; a chunk of sound is a whole number of them.
#pragma once

#include <cstdint>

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
