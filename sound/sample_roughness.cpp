#include "sound/sample_roughness.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// A float sample this far beyond full scale is no sound.
constexpr double kFarBeyondFullScale = 8.0;
// What a sample that is no number counts as: the largest step full-scale sound can take.
constexpr double kLargestStep = 2.0;

}  // namespace

double RoughnessMeter::SampleAt(const unsigned char* sample) const {
    const int size = format_.bytesPerSample;
    std::uint32_t bits = 0;
    for (int i = 0; i < size; ++i) {
        const int byte = format_.bigEndian ? i : size - 1 - i;
        bits = bits << 8 | sample[byte];
    }
    if (format_.encoding == SampleEncoding::Float) {
        const float value = std::bit_cast<float>(bits);
        return std::isfinite(value) && std::fabs(value) <= kFarBeyondFullScale ? value
                                                                               : std::nan("");
    }
    // Sign-extend from the sample's top bit, then scale so that full scale is 1.
    const int unused = 32 - 8 * size;
    const auto value = static_cast<std::int32_t>(bits << unused) >> unused;
    return std::ldexp(static_cast<double>(value), -(8 * size - 1));
}

void RoughnessMeter::Add(const unsigned char* bytes, std::size_t count) {
    const std::size_t frameBytes = static_cast<std::size_t>(format_.BytesPerFrame());
    const std::size_t frames = count / frameBytes;
    const std::size_t channels = static_cast<std::size_t>(format_.channels);
    std::vector<double> before(channels), twoBefore(channels);
    for (std::size_t frame = 0; frame < frames; ++frame) {
        const unsigned char* at = bytes + frame * frameBytes;
        if (frame % 2 == 1 && std::memcmp(at, at - frameBytes, frameBytes) != 0) {
            pairedFrames_ = false;
        }
        for (std::size_t channel = 0; channel < channels; ++channel) {
            const double sample =
                SampleAt(at + channel * static_cast<std::size_t>(format_.bytesPerSample));
            if (frame >= 2) {
                if (std::isnan(sample) || std::isnan(before[channel]) ||
                    std::isnan(twoBefore[channel])) {
                    steps_ += kLargestStep;
                    bends_ += kLargestStep;
                } else {
                    steps_ += std::fabs(sample - before[channel]);
                    bends_ += std::fabs(sample - 2 * before[channel] + twoBefore[channel]);
                }
                ++counted_;
            }
            twoBefore[channel] = before[channel];
            before[channel] = sample;
        }
    }
    frames_ += frames;
}

double RoughnessMeter::Roughness() const {
    if (counted_ == 0) {
        return kLargestStep;
    }
    return std::min(steps_, bends_) / static_cast<double>(counted_);
}
