#include "sound/sound_search.h"

#include <algorithm>
#include <cmath>

#include "sound/sample_roughness.h"
#include "sound/sample_values.h"

namespace {

using Outcome = FoundSound::Outcome;

// The least sound a camera writes: 32 kHz, one channel, 16 bits. Between frames, fewer than half
// as many bytes a second as that are no sound track but padding or remains.
constexpr double kLeastSoundBytesPerSecond = 32000.0 * 2;
// Sound read as what it is stays below this roughness even when loud; noise reads about a third.
constexpr double kRoughestSound = 0.1;
// The best reading must be this much smoother than any other to be sure of.
constexpr double kSureMargin = 1.5;
// Rates other than the two that nearly every camera writes need to read that much smoother.
constexpr double kUncommonRateFactor = 1.25;
// A reading whose sample frames come in equal pairs is twice as many channels of the same sound;
// a 32-bit reading whose halves each read as smooth sound is twice as many 16-bit channels.
constexpr double kPairedFramesFactor = 4.0;
constexpr double kSmoothHalvesFactor = 4.0;
// Stretches amid the sound that may fail to be whole sample frames (lost sound) before the
// format is not believed.
constexpr double kMisfitShare = 0.05;
constexpr std::uint32_t kTimecodeBytes = 4;
// How far off the sound's line a sample may lie and still continue it, as a share of full scale.
constexpr double kNearlyOnTheLine = 0.01;

struct Layout {
    std::int16_t bytesPerSample;
    SampleEncoding encoding;
};
constexpr Layout kLayouts[] = {{2, SampleEncoding::Integer},
                               {3, SampleEncoding::Integer},
                               {4, SampleEncoding::Integer},
                               {4, SampleEncoding::Float}};

// Where the sound of one stretch lies under a format.
struct StretchSound {
    std::uint64_t start = 0;
    std::uint64_t end = 0;     // the stretch's
    std::uint64_t length = 0;  // whole sample frames
    bool fits = true;
};

// The stretches' sound under one format.
struct Reading {
    SoundFormat format;
    std::vector<StretchSound> sounds;
    std::size_t misfits = 0;
    double roughness = 0;
};

std::uint64_t PaddingOf(const Stretch& stretch) {
    return std::min<std::uint64_t>(stretch.paddingZeros, stretch.Length());
}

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
    if (length < kTimecodeBytes + 3 * frameBytes) {
        return false;
    }
    const std::uint64_t padding = PaddingOf(stretch);
    if (kTimecodeBytes % frameBytes != 0) {
        return !WholeFrames(length, padding, frameBytes) &&
               WholeFrames(length - kTimecodeBytes, std::min(padding, length - kTimecodeBytes),
                           frameBytes);
    }
    const std::vector<unsigned char>& opening = log.FirstOpening();
    return opening.size() >= kTimecodeBytes + 2 * frameBytes &&
           !ContinuesBackwards(opening.data(), kTimecodeBytes / frameBytes, format);
}

// The excerpts' roughness as the reading places its sound in them.
RoughnessMeter MeasureExcerpts(const StretchLog& log, const Reading& reading,
                               const SoundFormat& format) {
    RoughnessMeter meter(format);
    for (const Excerpt& excerpt : log.Excerpts()) {
        const StretchSound& sound = reading.sounds[excerpt.stretch];
        const std::uint64_t skip = sound.start - log.Stretches()[excerpt.stretch].start;
        if (excerpt.bytes.size() > skip && sound.fits) {
            meter.Add(excerpt.bytes.data() + skip, excerpt.bytes.size() - skip);
        }
    }
    return meter;
}

double Roughness(const StretchLog& log, const Reading& reading, const SoundFormat& format) {
    const RoughnessMeter meter = MeasureExcerpts(log, reading, format);
    double roughness = meter.Roughness();
    if (meter.FramesComeInPairs()) {
        roughness *= kPairedFramesFactor;
    }
    if (format.bytesPerSample == 4 && format.encoding == SampleEncoding::Integer) {
        SoundFormat halves = format;
        halves.bytesPerSample = 2;
        halves.channels = static_cast<std::int16_t>(2 * format.channels);
        if (MeasureExcerpts(log, reading, halves).Roughness() < kRoughestSound) {
            roughness *= kSmoothHalvesFactor;
        }
    }
    return roughness;
}

// What follows the last frame is what the crash left: sound cut short, or the start of the movie
// atom, or anything. It is sound only where it reads as sound.
bool LastStretchReadsAsSound(const StretchLog& log, const Reading& reading,
                             const SoundFormat& format) {
    const Excerpt& last = log.LastExcerpt();
    const StretchSound& sound = reading.sounds.back();
    const std::uint64_t skip = sound.start - log.Stretches().back().start;
    if (sound.length == 0 || last.bytes.size() <= skip) {
        return false;
    }
    RoughnessMeter meter(format);
    meter.Add(last.bytes.data() + skip, last.bytes.size() - skip);
    return meter.Roughness() <= kRoughestSound;
}

Reading ReadAs(const StretchLog& log, const SoundFormat& format) {
    Reading reading{format, {}, 0, 0};
    const std::vector<Stretch>& stretches = log.Stretches();
    const auto frameBytes = static_cast<std::uint64_t>(format.BytesPerFrame());
    for (std::size_t i = 0; i < stretches.size(); ++i) {
        const Stretch& stretch = stretches[i];
        StretchSound sound{stretch.start, stretch.end, 0, true};
        if (stretch.frameRemains) {
            reading.sounds.push_back(sound);
            continue;
        }
        if (i == 0 && OpensWithTimecode(log, format)) {
            sound.start += kTimecodeBytes;
        }
        const std::uint64_t length = stretch.end - sound.start;
        const std::optional<std::uint64_t> whole =
            WholeFrames(length, std::min<std::uint64_t>(PaddingOf(stretch), length), frameBytes);
        if (whole) {
            sound.length = *whole;
        } else if (stretch.afterLastFrame) {
            sound.length = length / frameBytes * frameBytes;  // cut short by the crash
        } else {
            sound.fits = false;
            ++reading.misfits;
        }
        reading.sounds.push_back(sound);
    }
    if (!stretches.empty() && stretches.back().afterLastFrame &&
        !LastStretchReadsAsSound(log, reading, format)) {
        reading.sounds.back().length = 0;
    }
    reading.roughness = Roughness(log, reading, format);
    if (format.rate != 48000 && format.rate != 44100) {
        reading.roughness *= kUncommonRateFactor;
    }
    return reading;
}

// The sound that goes with the pictures: every stretch's but the one after the last frame, where
// the sound may run on; and the longest stretch, the furthest the sound may run ahead of
// the pictures it goes with (or behind them).
struct SoundAlongside {
    double bytes = 0;
    double longest = 0;
};

SoundAlongside SoundAlongsidePictures(const std::vector<Stretch>& stretches) {
    SoundAlongside sound;
    for (const Stretch& stretch : stretches) {
        if (!stretch.frameRemains && !stretch.afterLastFrame) {
            sound.bytes += static_cast<double>(stretch.Length() - PaddingOf(stretch));
            sound.longest = std::max(sound.longest, static_cast<double>(stretch.Length()));
        }
    }
    return sound;
}

// Every format whose bytes a second agree with the sound alongside the pictures over their
// duration.
std::vector<SoundFormat> FormatsOfThatRate(const std::vector<Stretch>& stretches,
                                           double pictureSeconds) {
    const auto [bytes, longest] = SoundAlongsidePictures(stretches);
    std::vector<SoundFormat> formats;
    for (const Layout& layout : kLayouts) {
        for (std::int16_t channels = 1; channels <= kMostChannels; ++channels) {
            for (std::int32_t rate : kSoundRates) {
                for (bool bigEndian : {true, false}) {
                    const SoundFormat format{rate, channels, layout.bytesPerSample, layout.encoding,
                                             bigEndian};
                    const double expected = format.BytesPerFrame() * rate * pictureSeconds;
                    if (std::fabs(bytes - expected) <= longest + 0.02 * expected) {
                        formats.push_back(format);
                    }
                }
            }
        }
    }
    return formats;
}

bool AllZero(const StretchLog& log) {
    for (const Excerpt& excerpt : log.Excerpts()) {
        if (std::any_of(excerpt.bytes.begin(), excerpt.bytes.end(),
                        [](unsigned char b) { return b != 0; })) {
            return false;
        }
    }
    return true;
}

FoundSound NoneAdded(std::string reason) {
    FoundSound found;
    found.outcome = Outcome::NoneAdded;
    found.reason = std::move(reason);
    return found;
}

FoundSound SoundOf(const Reading& reading) {
    FoundSound found;
    found.outcome = Outcome::Found;
    found.format = reading.format;
    for (const StretchSound& sound : reading.sounds) {
        if (!sound.fits) {
            found.lost.push_back({sound.start, sound.end});
        } else if (sound.length > 0) {
            found.chunks.push_back({sound.start, sound.start + sound.length});
            found.sampleFrames +=
                static_cast<std::int64_t>(sound.length) / reading.format.BytesPerFrame();
        }
    }
    return found;
}

bool FewMisfits(const Reading& reading, std::size_t stretches) {
    return static_cast<double>(reading.misfits) <= kMisfitShare * static_cast<double>(stretches);
}

double SoundBytes(const std::vector<Stretch>& stretches) {
    double bytes = 0;
    for (const Stretch& stretch : stretches) {
        bytes += stretch.frameRemains ? 0.0 : static_cast<double>(stretch.Length());
    }
    return bytes;
}

// The length most stretches amid the pictures have: a chunk of the cadence.
std::uint64_t TypicalLength(const std::vector<Stretch>& stretches) {
    std::vector<std::uint64_t> lengths;
    for (const Stretch& stretch : stretches) {
        if (!stretch.frameRemains && !stretch.afterLastFrame) {
            lengths.push_back(stretch.Length());
        }
    }
    if (lengths.empty()) {
        return 0;
    }
    const auto middle = lengths.begin() + static_cast<std::ptrdiff_t>(lengths.size() / 2);
    std::nth_element(lengths.begin(), middle, lengths.end());
    return *middle;
}

// Whether the reading makes the typical chunk half a second or a second of sound exactly, as
// cameras that do not write a chunk per frame write them.
bool WholeSecondsOrHalves(const Reading& reading, std::uint64_t typicalLength) {
    const auto halfSecond =
        static_cast<std::uint64_t>(reading.format.BytesPerFrame()) * reading.format.rate / 2;
    return typicalLength == halfSecond || typicalLength == 2 * halfSecond;
}

// Of the readings that lay the bytes out alike and differ in their rate alone, whose roughness
// cannot tell them apart: the one that makes the typical chunk half a second or a second, else
// the one whose rate is nearest to the stretches' bytes a second.
std::vector<Reading> ClosestRates(std::vector<Reading> readings, double bytesPerSecond,
                                  std::uint64_t typicalLength) {
    auto distance = [&](const Reading& reading) {
        if (WholeSecondsOrHalves(reading, typicalLength)) {
            return 0.0;
        }
        return std::fabs(
            std::log(reading.format.BytesPerFrame() * reading.format.rate / bytesPerSecond));
    };
    std::vector<Reading> closest;
    for (Reading& reading : readings) {
        auto alike = std::find_if(closest.begin(), closest.end(), [&](const Reading& kept) {
            SoundFormat other = kept.format;
            other.rate = reading.format.rate;
            return other == reading.format;
        });
        if (alike == closest.end()) {
            closest.push_back(std::move(reading));
        } else if (distance(reading) < distance(*alike)) {
            *alike = std::move(reading);
        }
    }
    return closest;
}

}  // namespace

FoundSound FindSound(const StretchLog& log, double pictureSeconds,
                     const std::optional<SoundFormat>& stated) {
    const std::vector<Stretch>& stretches = log.Stretches();
    if (stated) {
        const Reading reading = ReadAs(log, *stated);
        if (SoundBytes(stretches) == 0 || !FewMisfits(reading, stretches.size())) {
            return NoneAdded("the bytes between frames are not whole sample frames of " +
                             DescribeSoundFormat(*stated));
        }
        return SoundOf(reading);
    }
    // Zeros between frames are padding: a take whose sound is silence throughout cannot be told
    // from one without sound.
    if (pictureSeconds <= 0 || AllZero(log) ||
        SoundBytes(stretches) < 0.5 * kLeastSoundBytesPerSecond * pictureSeconds) {
        return {};
    }
    std::vector<Reading> readings;
    for (const SoundFormat& format : FormatsOfThatRate(stretches, pictureSeconds)) {
        Reading reading = ReadAs(log, format);
        if (FewMisfits(reading, stretches.size())) {
            readings.push_back(std::move(reading));
        }
    }
    readings =
        ClosestRates(std::move(readings), SoundAlongsidePictures(stretches).bytes / pictureSeconds,
                     TypicalLength(stretches));
    if (readings.empty()) {
        return NoneAdded("the bytes between frames fit no sound format at the pictures' rate");
    }

    std::sort(readings.begin(), readings.end(),
              [](const Reading& a, const Reading& b) { return a.roughness < b.roughness; });
    const Reading& best = readings.front();
    if (best.roughness > kRoughestSound) {
        return NoneAdded("the bytes between frames do not read as sound");
    }
    if (readings.size() > 1 && readings[1].roughness < kSureMargin * best.roughness) {
        return NoneAdded("the bytes between frames read as " + DescribeSoundFormat(best.format) +
                         " or as " + DescribeSoundFormat(readings[1].format) +
                         "; state the format with --sound");
    }
    return SoundOf(best);
}
