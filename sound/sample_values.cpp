/*
 * Reads one sample as a share of full scale: integers go through IntegerSampleValue, floats are
 * rebuilt from the bits of their four bytes and screened.
 */
#include "sound/sample_values.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace {

// A float sample this far beyond full scale is no sound.
constexpr double kFarBeyondFullScale = 8.0;

}  // namespace

double SampleValue(const unsigned char* sample, const SoundFormat& format) {
    if (format.encoding == SampleEncoding::Float) {
        const float value =
            std::bit_cast<float>(SampleBits(sample, format.bytesPerSample, format.bigEndian));
        // Infinities, NaN and magnitudes above 8 all come back as NaN.
        return std::isfinite(value) && std::fabs(value) <= kFarBeyondFullScale ? value
                                                                               : std::nan("");
    }
    return IntegerSampleValue(sample, format.bytesPerSample, format.bigEndian);
}
