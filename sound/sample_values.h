// One sample of uncompressed sound as a number: full scale is 1, whatever the layout.
#pragma once

#include <cstdint>

#include "sound/sound_format.h"

// The bits of a sample of size bytes (1 to 4) in the byte order given, as an unsigned number.
inline std::uint32_t SampleBits(const unsigned char* sample, int size, bool bigEndian) {
    std::uint32_t bits = 0;
    for (int i = 0; i < size; ++i) {
        bits = bits << 8 | sample[bigEndian ? i : size - 1 - i];
    }
    return bits;
}

// The step of an integer sample of 1 to 4 bytes (the index), full scale being 1: a power of two,
// so a sample times it is exact.
inline constexpr double kFullScaleStep[] = {0, 1.0 / (1 << 7), 1.0 / (1 << 15), 1.0 / (1 << 23),
                                            1.0 / (std::uint32_t{1} << 31)};

// An integer sample as a share of full scale: sign-extended from its top bit, then scaled. Inline,
// so that a reader that knows the size and order when it is compiled asks nothing per sample.
inline double IntegerSampleValue(const unsigned char* sample, int size, bool bigEndian) {
    const int unused = 32 - 8 * size;
    const auto value =
        static_cast<std::int32_t>(SampleBits(sample, size, bigEndian) << unused) >> unused;
    return static_cast<double>(value) * kFullScaleStep[size];
}

// The sample whose bytes start at sample, as a share of full scale; NaN for a float that is no
// sound (not a number, or far beyond full scale).
double SampleValue(const unsigned char* sample, const SoundFormat& format);
