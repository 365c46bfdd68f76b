#include "sound/stretch_reading.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "bitstream/take_layout.h"
#include "sound/sample_roughness.h"
#include "sound/sample_values.h"

namespace {

// A reading whose sample frames come in equal pairs is twice as many channels of the same sound;
// a 32-bit reading whose halves each read as smooth sound is twice as many 16-bit channels.
constexpr double kPairedFramesFactor = 4.0;
constexpr double kSmoothHalvesFactor = 4.0;
// Rates other than the two that nearly every camera writes need to read that much smoother.
constexpr double kUncommonRateFactor = 1.25;
// How far off the sound's line a sample may lie and still continue it, as a share of full scale.
constexpr double kNearlyOnTheLine = 0.01;

// Whole sample frames of the length, beyond which only padding zeros lie; nothing when the
// length is no such thing.
std::optional<std::uint64_t> WholeFrames(std::uint64_t length, std::uint64_t padding,
                                         std::uint64_t frameBytes) {
    const std::uint64_t sound = (length - padding + frameBytes - 1) / frameBytes * frameBytes;
    if (sound > length) {
        return std::nullopt;
    }
    return sound;
}

// Whether the first leading sample frames of bytes continue the sound of the two frames after
// them, as a line through those two extends back: a timecode sample read as sound jumps off it.
bool ContinuesBackwards(const unsigned char* bytes, std::size_t leading,
                        const SoundFormat& format) {
    const auto frameBytes = static_cast<std::size_t>(format.BytesPerFrame());
    const auto sampleBytes = static_cast<std::size_t>(format.bytesPerSample);
    for (std::size_t frame = leading; frame-- > 0;) {
        for (std::size_t channel = 0; channel < static_cast<std::size_t>(format.channels);
             ++channel) {
            auto at = [&](std::size_t f) {
                return SampleValue(bytes + f * frameBytes + channel * sampleBytes, format);
            };
            const double step = at(frame + 1) - at(frame + 2);
            const double off = std::fabs(at(frame) - (at(frame + 1) + step));
            if (!(off <= std::max(kNearlyOnTheLine, 4 * std::fabs(step)))) {
                return false;
            }
        }
    }
    return true;
}

// A 4-byte timecode sample (a frame number) opens the first stretch: without it, the stretch is
// whole sample frames where with it it is not; or, where four bytes are whole sample frames
// themselves, those four do not continue the sound that follows them.
bool OpensWithTimecode(const StretchLog& log, const SoundFormat& format) {
    const Stretch& stretch = log.Stretches().front();
    const std::uint64_t frameBytes = static_cast<std::uint64_t>(format.BytesPerFrame());
    const std::uint64_t length = stretch.Length();
    if (length < kTimecodeSampleBytes + 3 * frameBytes) {
        return false;
    }
    const std::uint64_t padding = PaddingOf(stretch);
    if (kTimecodeSampleBytes % frameBytes != 0) {
        return !WholeFrames(length, padding, frameBytes) &&
               WholeFrames(length - kTimecodeSampleBytes,
                           std::min(padding, length - kTimecodeSampleBytes), frameBytes);
    }
    const std::vector<unsigned char>& opening = log.FirstOpening();
    return opening.size() >= kTimecodeSampleBytes + 2 * frameBytes &&
           !ContinuesBackwards(opening.data(), kTimecodeSampleBytes / frameBytes, format);
}

// The excerpts' roughness as format places its sound in them. Excerpts come from stretches other
// than the first, so no timecode sample opens them.
RoughnessMeter MeasureExcerpts(const StretchLog& log, const SoundFormat& format,
                               const SoundFormat& placedAs) {
    RoughnessMeter meter(format);
    for (const Excerpt& excerpt : log.Excerpts()) {
        if (SoundOfStretch(log, excerpt.stretch, placedAs).fits) {
            meter.Add(excerpt.bytes.data(), excerpt.bytes.size());
        }
    }
    return meter;
}

double Roughness(const StretchLog& log, const SoundFormat& format) {
    const RoughnessMeter meter = MeasureExcerpts(log, format, format);
    double roughness = meter.Roughness();
    if (meter.FramesComeInPairs()) {
        roughness *= kPairedFramesFactor;
    }
    if (format.bytesPerSample == 4 && format.encoding == SampleEncoding::Integer) {
        SoundFormat halves = format;
        halves.bytesPerSample = 2;
        halves.channels = static_cast<std::int16_t>(2 * format.channels);
        if (MeasureExcerpts(log, halves, format).Roughness() < kRoughestSound) {
            roughness *= kSmoothHalvesFactor;
        }
    }
    if (format.rate != 48000 && format.rate != 44100) {
        roughness *= kUncommonRateFactor;
    }
    return roughness;
}

// What follows the last frame is what the crash left: sound cut short, or the start of the movie
// atom, or anything. It is sound only where its opening bytes read as sound.
bool ReadsAsSound(const Excerpt& opening, const SoundFormat& format) {
    RoughnessMeter meter(format);
    meter.Add(opening.bytes.data(), opening.bytes.size());
    return meter.Roughness() <= kRoughestSound;
}

// The sound after the last frame: whole sample frames (as many as there are where the crash cut
// them short), at most as long as the longest chunk, and none of the zeros that run on past it.
std::uint64_t SoundAfterLastFrame(const StretchLog& log, std::uint64_t skipped, std::uint64_t whole,
                                  std::uint64_t frameBytes) {
    const std::uint64_t sound = log.LastSoundBytes() - std::min(skipped, log.LastSoundBytes());
    const std::uint64_t most = std::min(log.LongestBeforeAFrame(), sound);
    return std::min(whole, (most + frameBytes - 1) / frameBytes * frameBytes);
}

}  // namespace

std::uint64_t PaddingOf(const Stretch& stretch) {
    return std::min<std::uint64_t>(stretch.paddingZeros, stretch.Length());
}

StretchSound SoundOfStretch(const StretchLog& log, std::size_t index, const SoundFormat& format) {
    const Stretch& stretch = log.Stretches()[index];
    StretchSound sound{stretch.start, stretch.End(), 0, true};
    if (stretch.frameRemains) {
        return sound;
    }
    if (index == 0 && OpensWithTimecode(log, format)) {
        sound.start += kTimecodeSampleBytes;
    }
    const auto frameBytes = static_cast<std::uint64_t>(format.BytesPerFrame());
    const std::uint64_t length = stretch.End() - sound.start;
    const std::optional<std::uint64_t> whole =
        WholeFrames(length, std::min(PaddingOf(stretch), length), frameBytes);
    if (stretch.afterLastFrame) {
        const bool last = index + 1 == log.Stretches().size();
        sound.length =
            last && ReadsAsSound(log.LastExcerpt(), format)
                ? SoundAfterLastFrame(log, sound.start - stretch.start,
                                      whole.value_or(length / frameBytes * frameBytes), frameBytes)
                : 0;
    } else if (whole) {
        sound.length = *whole;
    } else {
        sound.fits = false;
    }
    return sound;
}

Reading ReadAs(const StretchLog& log, const SoundFormat& format) {
    Reading reading{format, 0, 0};
    for (std::size_t i = 0; i < log.Stretches().size(); ++i) {
        reading.misfits += SoundOfStretch(log, i, format).fits ? 0 : 1;
    }
    reading.roughness = Roughness(log, format);
    return reading;
}
