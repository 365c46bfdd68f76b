#include "sound/sound_search.h"

#include <algorithm>
#include <cmath>

#include "sound/stretch_reading.h"
#include "sound/take_cadence.h"
#include "sound/track_chunks.h"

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
constexpr const char* kNotSound = "the bytes between frames do not read as sound";

struct SampleLayout {
    std::int16_t bytesPerSample;
    SampleEncoding encoding;
};
constexpr SampleLayout kSampleLayouts[] = {{2, SampleEncoding::Integer},
                                           {3, SampleEncoding::Integer},
                                           {4, SampleEncoding::Integer},
                                           {4, SampleEncoding::Float}};

double BytesPerSecond(const SoundLayout& layout) {
    return static_cast<double>(layout.tracks) * layout.format.BytesPerFrame() * layout.format.rate;
}

// Whether the layout's bytes a second agree with the cadence's, but for a chunk's worth over the
// time measured.
bool KeepsToTheCadence(const SoundLayout& layout, const Cadence& cadence) {
    const double expected = BytesPerSecond(layout);
    return std::fabs(cadence.bytesPerSecond - expected) <=
           cadence.longest / cadence.seconds + 0.02 * expected;
}

// Every layout (one or several tracks of one format) whose bytes a second agree with the cadence.
std::vector<SoundLayout> LayoutsOfThatRate(const Cadence& cadence) {
    std::vector<SoundLayout> layouts;
    for (const SampleLayout& sample : kSampleLayouts) {
        for (std::int16_t channels = 1; channels <= kMostChannels; ++channels) {
            for (int tracks = 1; tracks * channels <= kMostChannels; ++tracks) {
                for (std::int32_t rate : kSoundRates) {
                    for (bool bigEndian : {true, false}) {
                        const SoundLayout layout{
                            {rate, channels, sample.bytesPerSample, sample.encoding, bigEndian},
                            tracks,
                            cadence.chunkLength,
                            cadence.shortestChunk};
                        if (KeepsToTheCadence(layout, cadence)) {
                            layouts.push_back(layout);
                        }
                    }
                }
            }
        }
    }
    return layouts;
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

// Whether bytes repeat a pattern of at most this many bytes: filler, not sound.
constexpr std::size_t kLongestFillerPattern = 64;

bool RepeatsAPattern(const std::vector<unsigned char>& bytes) {
    for (std::size_t period = 1; period <= kLongestFillerPattern && period < bytes.size() / 2;
         ++period) {
        if (std::equal(bytes.begin() + static_cast<std::ptrdiff_t>(period), bytes.end(),
                       bytes.begin())) {
            return true;
        }
    }
    return false;
}

// Every excerpt is zeros or a short pattern over and over: filler between the frames.
bool AllFiller(const StretchLog& log) {
    return std::all_of(log.Excerpts().begin(), log.Excerpts().end(),
                       [](const Excerpt& excerpt) { return RepeatsAPattern(excerpt.bytes); });
}

FoundSound NoneAdded(std::string reason) {
    FoundSound found;
    found.outcome = Outcome::NoneAdded;
    found.reason = std::move(reason);
    return found;
}

// The layout in the report's words: the format, and for several tracks how many.
std::string DescribeLayout(const SoundLayout& layout) {
    const std::string format = DescribeSoundFormat(layout.format);
    return layout.tracks == 1 ? format : std::to_string(layout.tracks) + " tracks of " + format;
}

bool FewMisfits(const Reading& reading, std::size_t stretches) {
    return static_cast<double>(reading.misfits) <= kMisfitShare * static_cast<double>(stretches);
}

// Whether the reading makes the typical chunk half a second or a second of sound exactly, as
// cameras that do not write a chunk per frame write them.
bool WholeSecondsOrHalves(const SoundLayout& layout) {
    const auto halfSecond = static_cast<std::uint64_t>(BytesPerSecond(layout) / 2);
    return layout.chunkLength == halfSecond || layout.chunkLength == 2 * halfSecond;
}

// Of the readings that lay the bytes out alike and differ in their rate alone, whose roughness
// cannot tell them apart: the one that makes the typical chunk half a second or a second, else
// the one whose rate is nearest to the cadence's bytes a second.
std::vector<Reading> ClosestRates(std::vector<Reading> readings, double bytesPerSecond) {
    auto distance = [&](const Reading& reading) {
        if (WholeSecondsOrHalves(reading.layout)) {
            return 0.0;
        }
        return std::fabs(std::log(BytesPerSecond(reading.layout) / bytesPerSecond));
    };
    std::vector<Reading> closest;
    for (Reading& reading : readings) {
        auto alike = std::find_if(closest.begin(), closest.end(), [&](const Reading& kept) {
            SoundFormat other = kept.layout.format;
            other.rate = reading.layout.format.rate;
            return other == reading.layout.format && kept.layout.tracks == reading.layout.tracks;
        });
        if (alike == closest.end()) {
            closest.push_back(std::move(reading));
        } else if (distance(reading) < distance(*alike)) {
            *alike = std::move(reading);
        }
    }
    return closest;
}

// The stated format as the stretches hold it: as many tracks of it as their bytes a second hold
// whole, or one.
SoundLayout StatedLayout(const SoundFormat& stated, const Cadence& cadence) {
    SoundLayout layout{stated, 1, cadence.chunkLength, cadence.shortestChunk};
    for (int tracks = 2; tracks * stated.channels <= kMostChannels; ++tracks) {
        SoundLayout several{stated, tracks, cadence.chunkLength, cadence.shortestChunk};
        if (cadence.seconds > 0 && KeepsToTheCadence(several, cadence)) {
            layout = several;
        }
    }
    return layout;
}

}  // namespace

FoundSound FindSound(const StretchLog& log, double framesPerSecond,
                     const std::optional<SoundFormat>& stated) {
    const std::vector<Stretch>& stretches = log.Stretches();
    const Cadence cadence = CadenceOf(log, framesPerSecond);
    if (stated) {
        const SoundLayout layout = StatedLayout(*stated, cadence);
        const Reading reading = ReadAs(log, layout);
        if (cadence.chunkLength == 0 || !FewMisfits(reading, stretches.size())) {
            return NoneAdded("the bytes between frames are not whole sample frames of " +
                             DescribeSoundFormat(*stated));
        }
        return SoundOf(log, layout, cadence, framesPerSecond);
    }
    // Zeros between frames are padding: a take whose sound is silence throughout cannot be told
    // from one without sound.
    if (cadence.seconds <= 0 || AllZero(log) ||
        cadence.bytesPerSecond < 0.5 * kLeastSoundBytesPerSecond) {
        return {};
    }
    if (AllFiller(log)) {
        return NoneAdded(kNotSound);
    }
    std::vector<Reading> readings;
    for (const SoundLayout& layout : LayoutsOfThatRate(cadence)) {
        Reading reading = ReadAs(log, layout);
        if (FewMisfits(reading, stretches.size())) {
            readings.push_back(std::move(reading));
        }
    }
    readings = ClosestRates(std::move(readings), cadence.bytesPerSecond);
    if (readings.empty()) {
        return NoneAdded("the bytes between frames fit no sound format at the pictures' rate");
    }

    std::sort(readings.begin(), readings.end(),
              [](const Reading& a, const Reading& b) { return a.roughness < b.roughness; });
    const Reading& best = readings.front();
    if (best.roughness > kRoughestSound) {
        return NoneAdded(kNotSound);
    }
    if (readings.size() > 1 && readings[1].roughness < kSureMargin * best.roughness) {
        return NoneAdded("the bytes between frames read as " + DescribeLayout(best.layout) +
                         " or as " + DescribeLayout(readings[1].layout) +
                         "; state the format with --sound");
    }
    return SoundOf(log, best.layout, cadence, framesPerSecond);
}
