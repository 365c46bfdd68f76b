// How the stretches between frames read as one layout of sound: one or several tracks of one
// format, each stretch holding a chunk of every track in turn. Where each stretch's sound lies
// (after a leading timecode sample, before padding), which stretches are no whole number of its
// sample frames, and how smooth its excerpts read, within each chunk and from one stretch to the
// next.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sound/sound_format.h"
#include "sound/stretch_log.h"

// Sound read as what it is stays below this roughness even when loud; noise reads about a third.
inline constexpr double kRoughestSound = 0.1;

// Sound as a camera lays it between its frames: tracks of one format, whose chunks follow each
// other in each stretch, track after track; a stretch of the cadence holds chunkLength bytes of
// them all (more where it holds the chunks of several frames' time).
struct SoundLayout {
    SoundFormat format;
    int tracks = 1;
    std::uint64_t chunkLength = 0;
    // The least a stretch of the cadence holds: zeros it ends with are padding only beyond that.
    std::uint64_t shortestChunk = 0;
};

// Where the sound of one stretch lies under a layout: parts chunks of equal length, of the tracks
// in turn.
struct StretchSound {
    std::uint64_t start = 0;
    std::uint64_t end = 0;     // the stretch's
    std::uint64_t length = 0;  // whole sample frames of every part from start
    bool fits = true;          // false: no whole number of sample frames, sound lost
    int parts = 1;

    std::uint64_t PartLength() const { return length / static_cast<std::uint64_t>(parts); }
};

// The stretches under one layout: how many are no whole number of its sample frames, and how
// rough its excerpts read (the less common rates and doubtful layouts made rougher).
struct Reading {
    SoundLayout layout;
    std::size_t misfits = 0;
    double roughness = 0;
};

// The sound of the log's stretch at index, read as layout.
StretchSound SoundOfStretch(const StretchLog& log, std::size_t index, const SoundLayout& layout);

Reading ReadAs(const StretchLog& log, const SoundLayout& layout);

// Whether length is a chunk of chunkLength, within an eighth of it: zeros before the first frame
// are silence only so long.
bool AboutAChunk(std::uint64_t length, std::uint64_t chunkLength);

// Half as long again as the typical chunk, and a padding boundary's worth of zeros: the 29.97
// cadence's chunks and a timecode sample fit, a chunk and a frame do not.
std::uint64_t LongestSoundAlone(const SoundLayout& layout);

// A stretch amid the pictures longer than sound alone, and no whole number of chunks, hides
// pictures lost with it (a frame the scan could not find): its sound is no sample frames of the
// layout's, and tells nothing of the format.
bool HidesLostPictures(const Stretch& stretch, const StretchSound& sound,
                       const SoundLayout& layout);

// Padding zeros the stretch may end with, at most its length.
std::uint64_t PaddingOf(const Stretch& stretch);
