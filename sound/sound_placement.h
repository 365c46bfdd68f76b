// The take's sound in the movie, in file order: its chunks, and silence of their length where
// chunks were lost, so that the sound after a loss stays with its pictures.
//
// Silence is made of zero bytes that the scan read in the source (padding, or silence in the
// sound itself): a chunk of silence refers to them, or copies them, as a chunk of sound does. A
// take that holds none cannot have silence: the sound after its first loss runs early.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

#include "sound/sound_format.h"
#include "sound/sound_search.h"
#include "sound/stretch_log.h"

// The take's sound as the movie holds it.
struct SoundAdded {
    bool track = false;  // the movie has a sound track
    SoundFormat format;
    std::int64_t sampleFrames = 0;  // in the movie's chunks
    std::int64_t chunks = 0;
    // Stretches of the sound the movie does not hold: not whole sample frames, or refused.
    std::int64_t lostChunks = 0;
    std::uint64_t firstLost = 0;
    std::int64_t silentFrames = 0;  // of silence in their place
    // Lost sound that no silence took the place of: what follows runs early from there.
    bool runsEarly = false;
    std::uint64_t firstEarly = 0;
};

// What the movie made of a chunk of sound handed to it.
enum class ChunkResult {
    Placed,
    Refused,    // it could not be read, or the movie has no room for it: the movie goes on
    MovieLost,  // the movie could not be written (a full disk): nothing more goes into it
};

class SoundPlacement {
  public:
    // Hands the bytes [start, end) of the source to the movie as a chunk of its sound.
    using PlaceChunkFunction = std::function<ChunkResult(std::uint64_t start, std::uint64_t end)>;
    // Whether none of the bytes [start, end) of the source were given up by the scan.
    using Readable = std::function<bool(std::uint64_t start, std::uint64_t end)>;

    SoundPlacement(PlaceChunkFunction place, const FoundSound& sound, const ZeroRun& zeros,
                   SoundAdded& added)
        : place_(std::move(place)), sound_(sound), zeros_(zeros), added_(added) {}

    // Hands every chunk and every silence to the movie; false when the movie is lost (a full
    // disk). Silence after the last chunk is left out: nothing follows it to keep in step.
    bool PlaceAll(const Readable& readable);

  private:
    bool PlaceChunk(const SourceSpan& chunk, bool readable);
    // Loses the bytes at position: silence of frames sample frames waits for the next chunk.
    void Lose(std::uint64_t position, std::int64_t frames);
    bool PlacePendingSilence();

    PlaceChunkFunction place_;
    const FoundSound& sound_;
    ZeroRun zeros_;
    SoundAdded& added_;
    std::int64_t pendingSilence_ = 0;
    std::uint64_t pendingAt_ = 0;
    std::int64_t silentChunks_ = 0;
};
