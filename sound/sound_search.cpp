#include "sound/sound_search.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "sound/sample_roughness.h"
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
// A stretch follows the cadence when its bytes for each frame since the last stretch are within
// this factor of the typical stretch's: others hold lost pictures, a hole or reserved space.
constexpr double kCadenceFactor = 1.6;

constexpr const char* kNotSound = "the bytes between frames do not read as sound";

struct SampleLayout {
    std::int16_t bytesPerSample;
    SampleEncoding encoding;
};
constexpr SampleLayout kSampleLayouts[] = {{2, SampleEncoding::Integer},
                                           {3, SampleEncoding::Integer},
                                           {4, SampleEncoding::Integer},
                                           {4, SampleEncoding::Float}};

// How the stretches follow the frames: the sound's bytes a second, from the stretches that keep
// to the cadence over the pictures' time they span (not from all bytes over all pictures: the
// sound may start late or end early), and the typical stretch.
struct Cadence {
    double bytesPerSecond = 0;
    double seconds = 0;               // the pictures' time those stretches span
    double longest = 0;               // the longest of them: how far the sound may run ahead
    std::uint64_t chunkLength = 0;    // the typical stretch's sound
    std::uint64_t shortestChunk = 0;  // nearly the least of the stretches of the cadence
    std::uint32_t framesApart = 1;    // the typical frames from one stretch to the next
    std::uint32_t firstFrame = 0;     // the frame the first stretch of sound lies before
};

bool HoldsSound(const Stretch& stretch) {
    return !stretch.frameRemains && !stretch.afterLastFrame;
}

// A stretch whose bytes tell the cadence: sound amid the pictures, all of it read.
bool TellsTheCadence(const Stretch& stretch) {
    return HoldsSound(stretch) && !stretch.unreadable;
}

template <typename T>
T Middle(std::vector<T> values) {
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

Cadence CadenceOf(const StretchLog& log, double framesPerSecond) {
    Cadence cadence;
    std::vector<std::uint64_t> lengths;
    std::vector<std::uint32_t> apart;
    std::vector<double> perFrame;
    const Stretch* previous = nullptr;
    for (std::size_t i = 0; i < log.Stretches().size(); ++i) {
        const Stretch& stretch = log.Stretches()[i];
        if (!TellsTheCadence(stretch) || log.ZerosBeforeTheFirstFrame(i)) {
            continue;
        }
        const std::uint64_t sound = stretch.Length() - PaddingOf(stretch);
        lengths.push_back(sound);
        if (previous == nullptr) {
            cadence.firstFrame = stretch.frame;
        } else if (stretch.frame > previous->frame) {
            apart.push_back(stretch.frame - previous->frame);
            perFrame.push_back(static_cast<double>(sound) / apart.back());
        }
        previous = &stretch;
    }
    if (lengths.empty()) {
        return cadence;
    }
    cadence.chunkLength = Middle(lengths);
    // Zeros before the first frame as long as a chunk (within an eighth) are its silence: the
    // sound begins there.
    const Stretch& first = log.Stretches().front();
    if (log.ZerosBeforeTheFirstFrame(0) && TellsTheCadence(first) &&
        std::max(first.Length(), cadence.chunkLength) -
                std::min(first.Length(), cadence.chunkLength) <=
            cadence.chunkLength / 8) {
        cadence.firstFrame = first.frame;
    }
    cadence.shortestChunk = cadence.chunkLength;
    if (perFrame.empty()) {
        return cadence;
    }
    cadence.framesApart = Middle(apart);
    const double typical = Middle(perFrame);
    double bytes = 0;
    std::uint64_t frames = 0;
    std::vector<std::uint64_t> regular;  // the sound of stretches the typical frames apart
    for (std::size_t i = 0; i < perFrame.size(); ++i) {
        if (perFrame[i] >= typical / kCadenceFactor && perFrame[i] <= typical * kCadenceFactor) {
            bytes += perFrame[i] * apart[i];
            frames += apart[i];
            cadence.longest = std::max(cadence.longest, perFrame[i] * apart[i]);
            if (apart[i] == cadence.framesApart) {
                regular.push_back(static_cast<std::uint64_t>(std::llround(perFrame[i] * apart[i])));
            }
        }
    }
    cadence.seconds = static_cast<double>(frames) / framesPerSecond;
    cadence.bytesPerSecond = bytes / cadence.seconds;
    if (!regular.empty()) {
        // Nearly the least: a chunk cut short now and then does not count.
        const auto tenth = regular.begin() + static_cast<std::ptrdiff_t>(regular.size() / 10);
        std::nth_element(regular.begin(), tenth, regular.end());
        cadence.shortestChunk = *tenth;
    }
    return cadence;
}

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

// The sample frames of silence that take the place of a stretch of sound alone lost in each
// track: the chunk the cadence expects there, over the frames since the stretch before.
std::int64_t SilenceFor(const Cadence& cadence, const SoundLayout& layout,
                        std::uint32_t framesApart, double framesPerSecond) {
    const double bytes = cadence.bytesPerSecond > 0
                             ? cadence.bytesPerSecond * framesApart / framesPerSecond
                             : static_cast<double>(cadence.chunkLength);
    return std::llround(bytes / layout.format.BytesPerFrame() / layout.tracks);
}

// The sound begins with the stretch before the first frame of the first stretch of sound, less the
// cadence's frames apart (a chunk lies after the pictures of its time): where that is after the
// first frame, silence before it.
std::int64_t LeadingSilence(const Cadence& cadence, const SoundFormat& format,
                            double framesPerSecond) {
    if (cadence.firstFrame <= cadence.framesApart) {
        return 0;
    }
    const double seconds = (cadence.firstFrame - cadence.framesApart) / framesPerSecond;
    return std::llround(seconds * format.rate);
}

// How rough the last length bytes before end read as a chunk of each track in turn; nothing where
// the scan gave up any of them. A ramp or one value over and over reads as no sound at all.
std::optional<double> TailRoughness(const StretchLog& log, std::uint64_t end, std::uint64_t length,
                                    const SoundLayout& layout) {
    std::vector<unsigned char> bytes(static_cast<std::size_t>(length));
    if (log.Read(end - length, bytes.data(), bytes.size()) != bytes.size()) {
        return std::nullopt;
    }
    RoughnessMeter meter(layout.format);
    const std::size_t part = bytes.size() / static_cast<std::size_t>(layout.tracks);
    for (std::size_t at = 0; at < bytes.size(); at += part) {
        meter.Add(bytes.data() + at, part);
    }
    return meter.MostlyStraight() ? kRoughestSound * 2 : meter.Roughness();
}

// The chunk before the frame that ends the stretch, a part for each track; the sound before it is
// lost with the pictures. Where the cadence's chunks differ by a sample frame, the length whose
// parts read smoother: neither a sample of the lost pictures nor one of another track in them.
// Nothing where the chunk does not read as sound (frames of another take, without sound, follow
// a bad run): the stretch holds no sound that is known. A chunk the scan gave up bytes of is
// placed, and the movie gets silence in its place.
void PlaceTheLastChunk(const StretchLog& log, const Stretch& stretch, const StretchSound& sound,
                       const SoundLayout& layout, FoundSound& found) {
    const auto unit = static_cast<std::uint64_t>(layout.format.BytesPerFrame() * layout.tracks);
    const std::uint64_t end = sound.end - PaddingOf(stretch);
    std::uint64_t length = layout.shortestChunk / unit * unit;
    std::optional<double> roughness = TailRoughness(log, end, length, layout);
    const std::uint64_t longer = layout.chunkLength / unit * unit;
    if (longer != length && longer < end - sound.start) {
        const std::optional<double> longerRoughness = TailRoughness(log, end, longer, layout);
        if (longerRoughness && roughness && *longerRoughness < *roughness) {
            length = longer;
            roughness = longerRoughness;
        }
    }
    if (roughness && *roughness > kRoughestSound) {
        return;
    }
    const std::uint64_t start = end - length;
    for (FoundTrack& track : found.tracks) {
        track.lost.push_back({{sound.start, start}, 0});
    }
    const std::uint64_t part = length / static_cast<std::uint64_t>(layout.tracks);
    for (std::size_t t = 0; t < found.tracks.size(); ++t) {
        FoundTrack& track = found.tracks[t];
        track.chunks.push_back({start + t * part, start + (t + 1) * part});
        track.sampleFrames += static_cast<std::int64_t>(part) / layout.format.BytesPerFrame();
    }
}

FoundSound SoundOf(const StretchLog& log, const SoundLayout& layout, const Cadence& cadence,
                   double framesPerSecond) {
    FoundSound found;
    found.outcome = Outcome::Found;
    found.format = layout.format;
    found.tracks.resize(static_cast<std::size_t>(layout.tracks));
    found.longestSoundAlone = LongestSoundAlone(layout);
    found.leadingSilence = LeadingSilence(cadence, layout.format, framesPerSecond);
    const auto frameBytes = static_cast<std::uint64_t>(layout.format.BytesPerFrame());
    const Stretch* previous = nullptr;
    for (std::size_t i = 0; i < log.Stretches().size(); ++i) {
        const Stretch& stretch = log.Stretches()[i];
        const StretchSound sound = SoundOfStretch(log, i, layout);
        const std::uint32_t framesApart =
            previous != nullptr ? stretch.frame - previous->frame : cadence.framesApart;
        previous = HoldsSound(stretch) ? &stretch : previous;
        if (HidesLostPictures(stretch, sound, layout)) {
            PlaceTheLastChunk(log, stretch, sound, layout, found);
            continue;
        }
        if (!sound.fits) {
            const std::int64_t silence = SilenceFor(cadence, layout, framesApart, framesPerSecond);
            for (FoundTrack& track : found.tracks) {
                track.lost.push_back({{sound.start, sound.end}, silence});
            }
            continue;
        }
        for (int part = 0; sound.length > 0 && part < sound.parts; ++part) {
            FoundTrack& track = found.tracks[static_cast<std::size_t>(part % layout.tracks)];
            const std::uint64_t start = sound.start + sound.PartLength() * part;
            track.chunks.push_back({start, start + sound.PartLength()});
            track.sampleFrames += static_cast<std::int64_t>(sound.PartLength() / frameBytes);
        }
    }
    return found;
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
