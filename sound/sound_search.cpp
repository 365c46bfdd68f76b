#include "sound/sound_search.h"

#include <algorithm>
#include <cmath>

#include "sound/stretch_reading.h"

namespace {

using Outcome = FoundSound::Outcome;

// The least sound a camera writes: 32 kHz, one channel, 16 bits. Between frames, fewer than half
// as many bytes a second as that are no sound track but padding or remains.
constexpr double kLeastSoundBytesPerSecond = 32000.0 * 2;
// The best reading must be this much smoother than any other to be sure of.
constexpr double kSureMargin = 1.5;
// Stretches amid the sound that may fail to be whole sample frames (lost sound) before the
// format is not believed.
constexpr double kMisfitShare = 0.05;

struct Layout {
    std::int16_t bytesPerSample;
    SampleEncoding encoding;
};
constexpr Layout kLayouts[] = {{2, SampleEncoding::Integer},
                               {3, SampleEncoding::Integer},
                               {4, SampleEncoding::Integer},
                               {4, SampleEncoding::Float}};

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

// Half as long again as the typical chunk, and a padding boundary's worth of zeros: the 29.97
// cadence's chunks and a timecode sample fit, a chunk and a frame do not.
std::uint64_t LongestSoundAlone(const std::vector<Stretch>& stretches) {
    return TypicalLength(stretches) * 3 / 2 + kPaddingBoundary;
}

// The sample frames of silence that take the place of a stretch lost: as many as its bytes but
// the padding would hold, where it is sound alone.
std::int64_t SilenceFor(const StretchSound& sound, const Stretch& stretch,
                        const SoundFormat& format, std::uint64_t longestSoundAlone) {
    const std::uint64_t length = sound.end - sound.start;
    if (length > longestSoundAlone) {
        return 0;
    }
    const double bytes = static_cast<double>(length - std::min(PaddingOf(stretch), length));
    return std::llround(bytes / format.BytesPerFrame());
}

FoundSound SoundOf(const StretchLog& log, const SoundFormat& format) {
    FoundSound found;
    found.outcome = Outcome::Found;
    found.format = format;
    found.longestSoundAlone = LongestSoundAlone(log.Stretches());
    for (std::size_t i = 0; i < log.Stretches().size(); ++i) {
        const StretchSound sound = SoundOfStretch(log, i, format);
        if (!sound.fits) {
            found.lost.push_back(
                {{sound.start, sound.end},
                 SilenceFor(sound, log.Stretches()[i], format, found.longestSoundAlone)});
        } else if (sound.length > 0) {
            found.chunks.push_back({sound.start, sound.start + sound.length});
            found.sampleFrames += static_cast<std::int64_t>(sound.length) / format.BytesPerFrame();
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
        return SoundOf(log, *stated);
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
    return SoundOf(log, best.format);
}
