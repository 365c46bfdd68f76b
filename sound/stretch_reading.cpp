#include "sound/stretch_reading.h"

#include <algorithm>
#include <cmath>
#include <limits>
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
// Bytes of the first excerpts a reading is glanced at, and a roughness there beyond which the
// reading is given up: sound reads below kRoughestSound throughout.
constexpr std::size_t kGlanceBytes = 64 * 1024;
constexpr double kHopelesslyRough = 2.5 * kRoughestSound;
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
// whole units (the sample frames of every track's chunk) where with it it is not; or, where four
// bytes are whole sample frames themselves, those four do not continue the sound that follows
// them.
bool OpensWithTimecode(const StretchLog& log, const SoundFormat& format, std::uint64_t unit) {
    const Stretch& stretch = log.Stretches().front();
    const auto frameBytes = static_cast<std::uint64_t>(format.BytesPerFrame());
    const std::uint64_t length = stretch.Length();
    if (length < kTimecodeSampleBytes + 3 * unit) {
        return false;
    }
    const std::uint64_t padding = PaddingOf(stretch);
    if (kTimecodeSampleBytes % frameBytes != 0) {
        return !WholeFrames(length, padding, unit) &&
               WholeFrames(length - kTimecodeSampleBytes,
                           std::min(padding, length - kTimecodeSampleBytes), unit);
    }
    const std::vector<unsigned char>& opening = log.FirstOpening();
    return opening.size() >= kTimecodeSampleBytes + 2 * frameBytes &&
           !ContinuesBackwards(opening.data(), kTimecodeSampleBytes / frameBytes, format);
}

// The bytes of an excerpt's part, as far as the excerpt holds them; empty where it holds none.
struct PartBytes {
    const unsigned char* bytes = nullptr;
    std::size_t count = 0;
};

PartBytes PartOf(const Excerpt& excerpt, const Stretch& stretch, const StretchSound& sound,
                 int part) {
    const std::uint64_t from =
        sound.start - stretch.Start() + static_cast<std::uint64_t>(part) * sound.PartLength();
    if (from >= excerpt.bytes.size()) {
        return {};
    }
    const std::uint64_t count =
        std::min<std::uint64_t>(sound.PartLength(), excerpt.bytes.size() - from);
    return {excerpt.bytes.data() + from, static_cast<std::size_t>(count)};
}

// The excerpts' roughness, each part on its own, read as format where layout places the sound;
// of the first excerpts only, up to most bytes, where a glance is enough. Excerpts come from
// stretches other than the first, so no timecode sample opens them.
RoughnessMeter MeasureExcerpts(const StretchLog& log, const SoundFormat& format,
                               const SoundLayout& layout,
                               std::size_t most = std::numeric_limits<std::size_t>::max()) {
    RoughnessMeter meter(format);
    std::size_t measured = 0;
    for (const Excerpt& excerpt : log.Excerpts()) {
        if (measured >= most) {
            break;
        }
        measured += excerpt.bytes.size();
        const StretchSound sound = SoundOfStretch(log, excerpt.stretch, layout);
        if (!sound.fits || HidesLostPictures(log.Stretches()[excerpt.stretch], sound, layout)) {
            continue;
        }
        for (int part = 0; part < sound.parts; ++part) {
            const PartBytes bytes = PartOf(excerpt, log.Stretches()[excerpt.stretch], sound, part);
            meter.Add(bytes.bytes, bytes.count);
        }
    }
    return meter;
}

// How smoothly a sample c continues the two before it, a and b: its step, or its distance from the
// line through them where that is the smaller.
double JoinStep(double a, double b, double c) {
    if (std::isnan(a) || std::isnan(b) || std::isnan(c)) {
        return 2.0;
    }
    return std::min(std::fabs(c - b), std::fabs(c - 2 * b + a));
}

// How smoothly each track's sound runs on from one stretch into the next: the last two sample
// frames of its chunk in one stretch, then the first of its chunk in the stretch after. Read as
// the tracks they are, the sound runs on as smoothly as anywhere; read as other tracks, or as one
// where there are several, it jumps there. The middle step of all joins, so that a sound that
// truly jumps now and then (a click, silence that ends) does not count; nothing where no two whole
// excerpts follow each other.
std::optional<double> MeasureJoins(const StretchLog& log, const SoundLayout& layout) {
    const SoundFormat& format = layout.format;
    const std::vector<Excerpt>& excerpts = log.Excerpts();
    const auto frameBytes = static_cast<std::size_t>(format.BytesPerFrame());
    const auto sampleBytes = static_cast<std::size_t>(format.bytesPerSample);
    std::vector<double> steps;
    for (std::size_t i = 1; i < excerpts.size(); ++i) {
        const Excerpt& before = excerpts[i - 1];
        const Excerpt& after = excerpts[i];
        if (after.stretch != before.stretch + 1 || !before.whole || !after.whole) {
            continue;
        }
        const StretchSound one = SoundOfStretch(log, before.stretch, layout);
        const StretchSound next = SoundOfStretch(log, after.stretch, layout);
        if (!one.fits || !next.fits || one.length == 0 || next.length == 0 ||
            HidesLostPictures(log.Stretches()[before.stretch], one, layout) ||
            HidesLostPictures(log.Stretches()[after.stretch], next, layout)) {
            continue;
        }
        for (int track = 0; track < layout.tracks; ++track) {
            const PartBytes end = PartOf(before, log.Stretches()[before.stretch], one,
                                         one.parts - layout.tracks + track);
            const PartBytes start = PartOf(after, log.Stretches()[after.stretch], next, track);
            if (end.count < 2 * frameBytes || start.count < frameBytes) {
                continue;
            }
            const unsigned char* last = end.bytes + end.count - frameBytes;
            for (std::size_t channel = 0; channel < static_cast<std::size_t>(format.channels);
                 ++channel) {
                const std::size_t at = channel * sampleBytes;
                steps.push_back(JoinStep(SampleValue(last - frameBytes + at, format),
                                         SampleValue(last + at, format),
                                         SampleValue(start.bytes + at, format)));
            }
        }
    }
    if (steps.empty()) {
        return std::nullopt;
    }
    const auto middle = steps.begin() + static_cast<std::ptrdiff_t>(steps.size() / 2);
    std::nth_element(steps.begin(), middle, steps.end());
    return *middle;
}

double Roughness(const StretchLog& log, const SoundLayout& layout) {
    const SoundFormat& format = layout.format;
    // Most readings are far rougher than sound from their first excerpts on: the rest of the
    // excerpts would not change what becomes of them.
    const double glance = MeasureExcerpts(log, format, layout, kGlanceBytes).Roughness();
    if (glance > kHopelesslyRough) {
        return glance;
    }
    const RoughnessMeter meter = MeasureExcerpts(log, format, layout);
    const std::optional<double> joins = MeasureJoins(log, layout);
    // Several tracks are told apart by their joins alone: without any, they are not believed.
    if ((!joins && layout.tracks > 1) || meter.MostlyStraight()) {
        return kRoughestSound * 2;
    }
    double roughness = std::max(meter.Roughness(), joins.value_or(0.0));
    if (meter.FramesComeInPairs()) {
        roughness *= kPairedFramesFactor;
    }
    if (roughness <= kRoughestSound && format.bytesPerSample == 4 &&
        format.encoding == SampleEncoding::Integer) {
        SoundFormat halves = format;
        halves.bytesPerSample = 2;
        halves.channels = static_cast<std::int16_t>(2 * format.channels);
        if (MeasureExcerpts(log, halves, layout).Roughness() < kRoughestSound) {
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

// The sound after the last frame: whole units (as many as there are where the crash cut them
// short), at most a chunk of the cadence, and none of the zeros that run on past it.
std::uint64_t SoundAfterLastFrame(const StretchLog& log, std::uint64_t skipped, std::uint64_t whole,
                                  const SoundLayout& layout, std::uint64_t unit) {
    const std::uint64_t sound = log.LastSoundBytes() - std::min(skipped, log.LastSoundBytes());
    const std::uint64_t most = std::min({log.LongestBeforeAFrame(), layout.chunkLength, sound});
    if (layout.tracks > 1) {
        // Each track's chunk is whole only where the cadence's whole chunk is there.
        return most == layout.chunkLength && whole >= most ? most / unit * unit : 0;
    }
    return std::min(whole, (most + unit - 1) / unit * unit);
}

// Zeros that open the first stretch are sound only as far as the cadence's chunk reaches back from
// its end: before that they are space reserved, or a hole, passed over.
std::uint64_t ZerosBeforeTheSound(const StretchLog& log, const SoundLayout& layout,
                                  std::uint64_t unit) {
    const Stretch& stretch = log.Stretches().front();
    const std::uint64_t sound = stretch.Length() - PaddingOf(stretch);
    if (layout.chunkLength == 0 || sound <= layout.chunkLength + 4 * unit) {
        return 0;
    }
    // Zeros that reach no further than a chunk from the end are sound, silence: the stretch holds
    // more than one chunk.
    const std::uint64_t beyond = sound - layout.chunkLength;
    if (log.FirstLeadingZeros() < beyond) {
        return 0;
    }
    // What is left is whole units: a zero or two of them may be the sound's own.
    const std::uint64_t left = (sound - beyond + unit - 1) / unit * unit;
    return sound - std::min(left, sound);
}

// Zeros a stretch ends with on a padding boundary are padding only beyond the least chunk of the
// cadence: within it they are the sound's own silence.
std::uint64_t PaddingBeyondTheChunk(const Stretch& stretch, std::uint64_t length,
                                    const SoundLayout& layout, int parts) {
    const std::uint64_t padding = std::min(PaddingOf(stretch), length);
    if (stretch.afterLastFrame) {
        return padding;
    }
    const std::uint64_t least =
        layout.shortestChunk * static_cast<std::uint64_t>(parts / layout.tracks);
    return std::min(padding, length - std::min(length, least));
}

// Zeros before the first frame that are not a chunk's length of silence: padding, or space
// reserved.
bool PaddingBeforeTheFirstFrame(const StretchLog& log, std::size_t index,
                                const SoundLayout& layout) {
    if (!log.ZerosBeforeTheFirstFrame(index)) {
        return false;
    }
    return !AboutAChunk(log.Stretches().front().Length(), layout.chunkLength);
}

// The chunks a stretch holds of each track: one where it is as long as the cadence's, more where
// it holds several frames' time.
int ChunksOfEachTrack(const Stretch& stretch, const SoundLayout& layout) {
    if (layout.tracks == 1 || layout.chunkLength == 0) {
        return 1;
    }
    const double chunks = static_cast<double>(stretch.Length() - PaddingOf(stretch)) /
                          static_cast<double>(layout.chunkLength);
    return std::max(1, static_cast<int>(std::lround(chunks)));
}

// Whether the stretch's sound is a whole number of the cadence's chunks (each a unit either
// way): a stretch that holds several frames' sound.
bool WholeChunks(std::uint64_t length, const SoundLayout& layout) {
    const auto unit = static_cast<std::uint64_t>(layout.format.BytesPerFrame() * layout.tracks);
    const std::uint64_t chunks = (length + layout.chunkLength / 2) / layout.chunkLength;
    const std::uint64_t whole = chunks * layout.chunkLength;
    return chunks > 0 && std::max(length, whole) - std::min(length, whole) <= chunks * unit;
}

}  // namespace

bool AboutAChunk(std::uint64_t length, std::uint64_t chunkLength) {
    return std::max(length, chunkLength) - std::min(length, chunkLength) <= chunkLength / 8;
}

std::uint64_t LongestSoundAlone(const SoundLayout& layout) {
    return layout.chunkLength * 3 / 2 + kPaddingBoundary;
}

bool HidesLostPictures(const Stretch& stretch, const StretchSound& sound,
                       const SoundLayout& layout) {
    if (stretch.frameRemains || stretch.afterLastFrame || layout.chunkLength == 0) {
        return false;
    }
    const std::uint64_t length = sound.end - sound.start - PaddingOf(stretch);
    return length > LongestSoundAlone(layout) && !WholeChunks(length, layout);
}

std::uint64_t PaddingOf(const Stretch& stretch) {
    return std::min<std::uint64_t>(stretch.paddingZeros, stretch.Length());
}

StretchSound SoundOfStretch(const StretchLog& log, std::size_t index, const SoundLayout& layout) {
    const Stretch& stretch = log.Stretches()[index];
    StretchSound sound{stretch.Start(), stretch.End(), 0, true, 1};
    if (stretch.frameRemains || PaddingBeforeTheFirstFrame(log, index, layout)) {
        return sound;
    }
    const SoundFormat& format = layout.format;
    const auto frameBytes = static_cast<std::uint64_t>(format.BytesPerFrame());
    const std::uint64_t trackUnit = frameBytes * static_cast<std::uint64_t>(layout.tracks);
    if (index == 0) {
        const std::uint64_t zeros = ZerosBeforeTheSound(log, layout, trackUnit);
        sound.start += zeros > 0                                   ? zeros
                       : OpensWithTimecode(log, format, trackUnit) ? kTimecodeSampleBytes
                                                                   : 0;
    }
    sound.parts =
        stretch.afterLastFrame ? layout.tracks : layout.tracks * ChunksOfEachTrack(stretch, layout);
    const std::uint64_t unit = frameBytes * static_cast<std::uint64_t>(sound.parts);
    const std::uint64_t length = stretch.End() - sound.start;
    const std::optional<std::uint64_t> whole =
        WholeFrames(length, PaddingBeyondTheChunk(stretch, length, layout, sound.parts), unit);
    if (stretch.afterLastFrame) {
        const bool last = index + 1 == log.Stretches().size();
        sound.length = last && ReadsAsSound(log.LastExcerpt(), format)
                           ? SoundAfterLastFrame(log, sound.start - stretch.Start(),
                                                 whole.value_or(length / unit * unit), layout, unit)
                           : 0;
    } else if (whole) {
        sound.length = *whole;
    } else {
        sound.fits = false;
    }
    return sound;
}

Reading ReadAs(const StretchLog& log, const SoundLayout& layout) {
    Reading reading{layout, 0, 0};
    // Pictures lost with sound, and bytes the scan gave up, say nothing of its format.
    for (std::size_t i = 0; i < log.Stretches().size(); ++i) {
        const StretchSound sound = SoundOfStretch(log, i, layout);
        const Stretch& stretch = log.Stretches()[i];
        reading.misfits +=
            sound.fits || stretch.unreadable || HidesLostPictures(stretch, sound, layout) ? 0 : 1;
    }
    reading.roughness = Roughness(log, layout);
    return reading;
}
