// One sample of uncompressed sound as a number: full scale is 1, whatever the layout.
#pragma once

#include <cstdint>

#include "sound/sound_format.h"

// The step of an integer sample of size bytes (1 to 4), full scale being 1: a power of two, so a
// sample times it is exact.
constexpr double FullScaleStep(int size) {
    return 1.0 / static_cast<double>(std::uint32_t{1} << (8 * size - 1));
}

// The sample whose bytes start at sample, as a share of full scale; NaN for a float that is no
// sound (not a number, or far beyond full scale).
double SampleValue(const unsigned char* sample, const SoundFormat& format);
