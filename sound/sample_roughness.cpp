#include "sound/sample_roughness.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "sound/sample_values.h"

namespace {

// What a sample that is no number counts as: the largest step full-scale sound can take.
constexpr double kLargestStep = 2.0;

}  // namespace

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
            const double sample = SampleValue(
                at + channel * static_cast<std::size_t>(format_.bytesPerSample), format_);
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
