// How the stretches between frames read as one format of sound: where each stretch's sound
// lies (after a leading timecode sample, before padding), which stretches are no whole number of
// its sample frames, and how smooth its excerpts read.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sound/sound_format.h"
#include "sound/stretch_log.h"

// Sound read as what it is stays below this roughness even when loud; noise reads about a third.
inline constexpr double kRoughestSound = 0.1;

// Where the sound of one stretch lies under a format.
struct StretchSound {
    std::uint64_t start = 0;
    std::uint64_t end = 0;     // the stretch's
    std::uint64_t length = 0;  // whole sample frames from start
    bool fits = true;          // false: no whole number of sample frames, sound lost
};

// The stretches under one format: how many are no whole number of its sample frames, and how
// rough its excerpts read (the less common rates and doubtful layouts made rougher).
struct Reading {
    SoundFormat format;
    std::size_t misfits = 0;
    double roughness = 0;
};

// The sound of the log's stretch at index, read as format.
StretchSound SoundOfStretch(const StretchLog& log, std::size_t index, const SoundFormat& format);

Reading ReadAs(const StretchLog& log, const SoundFormat& format);

// Padding zeros the stretch may end with, at most its length.
std::uint64_t PaddingOf(const Stretch& stretch);
