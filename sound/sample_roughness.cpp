#include "sound/sample_roughness.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "sound/sample_values.h"

namespace {

// What a sample that is no number counts as: the largest step full-scale sound can take.
constexpr double kLargestStep = 2.0;
// Below a 24-bit sample's least step. Float sound passes it near its zero crossings; integer
// sound read as floats, whose high bytes become a tiny exponent, lies below it throughout.
constexpr double kLeastFloatLevel = 1.0 / (1 << 23);

// An integer sample of kSize bytes, read without asking the format each time: the search reads
// every byte of its excerpts this way, in each format it tries.
template <int kSize, bool kBigEndian>
struct IntegerSample {
    static constexpr bool kMayBeNoNumber = false;
    double operator()(const unsigned char* sample) const {
        return IntegerSampleValue(sample, kSize, kBigEndian);
    }
};

// Any sample, as SampleValue reads it in the format.
struct AnySample {
    static constexpr bool kMayBeNoNumber = true;
    const SoundFormat& format;
    double operator()(const unsigned char* sample) const { return SampleValue(sample, format); }
};

}  // namespace

void RoughnessMeter::Add(const unsigned char* bytes, std::size_t count) {
    const bool big = format_.bigEndian;
    if (format_.encoding == SampleEncoding::Integer) {
        switch (format_.bytesPerSample) {
            case 1:
                return AddFrames(bytes, count, IntegerSample<1, false>{});
            case 2:
                return big ? AddFrames(bytes, count, IntegerSample<2, true>{})
                           : AddFrames(bytes, count, IntegerSample<2, false>{});
            case 3:
                return big ? AddFrames(bytes, count, IntegerSample<3, true>{})
                           : AddFrames(bytes, count, IntegerSample<3, false>{});
            case 4:
                return big ? AddFrames(bytes, count, IntegerSample<4, true>{})
                           : AddFrames(bytes, count, IntegerSample<4, false>{});
        }
    }
    AddFrames(bytes, count, AnySample{format_});
}

template <typename ReadSample>
void RoughnessMeter::AddFrames(const unsigned char* bytes, std::size_t count, ReadSample read) {
    const std::size_t frameBytes = static_cast<std::size_t>(format_.BytesPerFrame());
    const std::size_t frames = count / frameBytes;
    const std::size_t channels = static_cast<std::size_t>(format_.channels);
    const std::size_t sampleBytes = static_cast<std::size_t>(format_.bytesPerSample);
    std::vector<double> before(channels), twoBefore(channels);
    for (std::size_t frame = 0; frame < frames; ++frame) {
        const unsigned char* at = bytes + frame * frameBytes;
        if (frame % 2 == 1 && std::memcmp(at, at - frameBytes, frameBytes) != 0) {
            pairedFrames_ = false;
        }
        for (std::size_t channel = 0; channel < channels; ++channel) {
            const double sample = read(at + channel * sampleBytes);
            const double level = std::fabs(sample);
            nonZero_ += level != 0 ? 1 : 0;
            tiny_ += level != 0 && level < kLeastFloatLevel ? 1 : 0;
            if (frame >= 2) {
                if (ReadSample::kMayBeNoNumber &&
                    (std::isnan(sample) || std::isnan(before[channel]) ||
                     std::isnan(twoBefore[channel]))) {
                    steps_ += kLargestStep;
                    bends_ += kLargestStep;
                } else {
                    const double bend = sample - 2 * before[channel] + twoBefore[channel];
                    steps_ += std::fabs(sample - before[channel]);
                    bends_ += std::fabs(bend);
                    straight_ += bend == 0 && level != 0 ? 1 : 0;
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
    const bool mostlyTinyFloats = format_.encoding == SampleEncoding::Float && 2 * tiny_ > nonZero_;
    if (counted_ == 0 || mostlyTinyFloats) {
        return kLargestStep;
    }
    return std::min(steps_, bends_) / static_cast<double>(counted_);
}
