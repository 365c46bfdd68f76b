// The take's sound in the movie, in file order: its chunks, and silence of their length where
// chunks were lost, so that the sound after a loss stays with its pictures.
//
// Silence is made of zero bytes that the scan read in the source (padding, or silence in the
// sound itself): a chunk of silence refers to them, or copies them, as a chunk of sound does. A
// take that holds none cannot have silence: the sound after its first loss runs early.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include "sound/sound_format.h"
#include "sound/sound_search.h"
#include "sound/stretch_log.h"

// One track of the take's sound as the movie holds it.
struct SoundAdded {
    bool track = false;  // the movie has this sound track
    SoundFormat format;
    std::int64_t sampleFrames = 0;  // in the movie's chunks
    // Silence before the first chunk, where the sound began after the first frame; wanted is how
    // much there should be, when no silence (or not all of it) could be placed.
    std::int64_t leadingFrames = 0;
    std::int64_t leadingWanted = 0;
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

    SoundPlacement(PlaceChunkFunction place, const FoundSound& sound, std::size_t track,
                   const ZeroRun& zeros, SoundAdded& added)
        : place_(std::move(place)),
          sound_(sound),
          track_(sound.tracks[track]),
          zeros_(zeros),
          added_(added) {}

    // Hands the leading silence, and every chunk and every silence of the track to the movie;
    // false when the movie is lost (a full disk). Silence after the last chunk is left out:
    // nothing follows it to keep in step.
    bool PlaceAll(const Readable& readable);

  private:
    bool PlaceChunk(const SourceSpan& chunk, bool readable);
    // Loses the bytes at position: silence of frames sample frames waits for the next chunk.
    void Lose(std::uint64_t position, std::int64_t frames);
    bool PlaceLeadingSilence();
    bool PlacePendingSilence();
    // Places up to frames sample frames of silence; how many it placed, or nothing when the movie
    // was lost.
    std::optional<std::int64_t> PlaceSilence(std::int64_t frames);

    PlaceChunkFunction place_;
    const FoundSound& sound_;
    const FoundTrack& track_;
    ZeroRun zeros_;
    SoundAdded& added_;
    std::int64_t pendingSilence_ = 0;
    std::uint64_t pendingAt_ = 0;
    std::int64_t silentChunks_ = 0;
};
