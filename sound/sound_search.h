// Tells the take's sound from the bytes between its frames: its layout (one track or several of
// one format), from how many bytes a second of pictures the stretches that keep to the take's
// cadence hold, that each is a whole number of sample frames, and which reading of them is smooth,
// within each chunk and from one stretch into the next; then each track's chunks, without the atom
// headers, timecode samples, padding and reserved zeros beside them, and where the sound began.
// Sure or nothing: bytes that fit no layout, or more than one, give no sound, and a reason.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sound/sound_format.h"
#include "sound/stretch_log.h"

// The bytes [start, end) of the source.
struct SourceSpan {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
};

// Sound lost between two frames: the stretch [start, end) of the source that is no whole number of
// sample frames, and the sample frames of silence that take its place. None where the stretch is
// longer than sound alone: pictures were lost with it, and what follows runs early with them.
struct LostSound {
    SourceSpan span;
    std::int64_t silenceFrames = 0;
};

// One track's sound: its chunks in file order, and the stretches amid them that were lost.
struct FoundTrack {
    std::vector<SourceSpan> chunks;
    std::int64_t sampleFrames = 0;
    // Stretches amid the sound that are no whole number of sample frames: sound lost.
    std::vector<LostSound> lost;
};

struct FoundSound {
    enum class Outcome {
        NoSound,    // the take has none: no bytes between frames could hold any
        Found,      // the format, and each track's chunks in file order
        NoneAdded,  // bytes that may be sound, but whose format cannot be told for sure: reason
    };
    Outcome outcome = Outcome::NoSound;
    SoundFormat format;  // every track's
    // In the order the camera wrote them: in each stretch, a chunk of each in turn.
    std::vector<FoundTrack> tracks;
    // Sample frames of silence before the first chunk: the sound began after the first frame.
    std::int64_t leadingSilence = 0;
    // The longest stretch that holds sound alone, a chunk of the cadence with room to spare: a
    // longer one between two frames hides lost pictures as well.
    std::uint64_t longestSoundAlone = 0;
    std::string reason;
};

// framesPerSecond is the pictures' rate; stated, a format the user gave, is the only one tried
// (as one track, or as several where the stretches hold a whole number of times its sound).
FoundSound FindSound(const StretchLog& log, double framesPerSecond,
                     const std::optional<SoundFormat>& stated);
