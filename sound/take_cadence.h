// How a take's sound follows its frames: which frame each stretch lies before, how many frames
// apart the stretches are, how long the typical one is, and so the sound's bytes a second without
// its total (the sound may begin late, end early, or be broken by lost frames). Also what the
// cadence expects where sound is lost, and where the sound began.
#pragma once

#include <cstdint>

#include "sound/sound_format.h"
#include "sound/stretch_log.h"
#include "sound/stretch_reading.h"

// The sound's bytes a second, from the stretches that keep to the cadence over the pictures' time
// they span (not from all bytes over all pictures), and the typical stretch.
struct Cadence {
    double bytesPerSecond = 0;
    double seconds = 0;               // the pictures' time those stretches span
    double longest = 0;               // the longest of them: how far the sound may run ahead
    std::uint64_t chunkLength = 0;    // the typical stretch's sound
    std::uint64_t shortestChunk = 0;  // nearly the least of the stretches of the cadence
    std::uint32_t framesApart = 1;    // the typical frames from one stretch to the next
    std::uint32_t firstFrame = 0;     // the frame the first stretch of sound lies before
};

// A stretch amid the pictures that is no frame's remains: sound, or bytes in its place.
bool HoldsSound(const Stretch& stretch);

Cadence CadenceOf(const StretchLog& log, double framesPerSecond);

// The sample frames of silence that take the place of a stretch of sound alone lost in each
// track: the chunk the cadence expects there, over the frames since the stretch before.
std::int64_t SilenceFor(const Cadence& cadence, const SoundLayout& layout,
                        std::uint32_t framesApart, double framesPerSecond);

// The sample frames of silence before the sound where it began after the first frame.
std::int64_t LeadingSilence(const Cadence& cadence, const SoundFormat& format,
                            double framesPerSecond);
