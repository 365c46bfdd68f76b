#include "sound/sample_values.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace {

// A float sample this far beyond full scale is no sound.
constexpr double kFarBeyondFullScale = 8.0;

}  // namespace

double SampleValue(const unsigned char* sample, const SoundFormat& format) {
    const int size = format.bytesPerSample;
    std::uint32_t bits = 0;
    for (int i = 0; i < size; ++i) {
        bits = bits << 8 | sample[format.bigEndian ? i : size - 1 - i];
    }
    if (format.encoding == SampleEncoding::Float) {
        const float value = std::bit_cast<float>(bits);
        return std::isfinite(value) && std::fabs(value) <= kFarBeyondFullScale ? value
                                                                               : std::nan("");
    }
    // Sign-extend from the sample's top bit, then scale so that full scale is 1.
    const int unused = 32 - 8 * size;
    const auto value = static_cast<std::int32_t>(bits << unused) >> unused;
    static constexpr double kSteps[] = {0, FullScaleStep(1), FullScaleStep(2), FullScaleStep(3),
                                        FullScaleStep(4)};
    return static_cast<double>(value) * kSteps[size];
}
