#include "sound/track_chunks.h"

#include <optional>
#include <vector>

#include "sound/sample_roughness.h"

namespace {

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

}  // namespace

FoundSound SoundOf(const StretchLog& log, const SoundLayout& layout, const Cadence& cadence,
                   double framesPerSecond) {
    FoundSound found;
    found.outcome = FoundSound::Outcome::Found;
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
