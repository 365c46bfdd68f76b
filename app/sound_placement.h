// The take's sound in the movie, in file order: its chunks, and silence of their length where
// chunks were lost, so that the sound after a loss stays with its pictures.
//
// Silence is made of zero bytes that the scan read in the source (padding, or silence in the
// sound itself): a chunk of silence refers to them, or copies them, as a chunk of sound does. A
// take that holds none cannot have silence: the sound after its first loss runs early.
#pragma once

#include <cstdint>
#include <functional>

#include "app/repair_outcome.h"
#include "movie/take_writer.h"
#include "sound/sound_search.h"
#include "sound/stretch_log.h"

class SoundPlacement {
  public:
    // Whether none of the bytes [start, end) of the source were given up by the scan.
    using Readable = std::function<bool(std::uint64_t start, std::uint64_t end)>;

    SoundPlacement(TakeWriter& movie, const FoundSound& sound, const ZeroRun& zeros,
                   SoundAdded& added)
        : movie_(movie), sound_(sound), zeros_(zeros), added_(added) {}

    // Hands every chunk and every silence to the movie; false when the movie is lost (a full
    // disk). Silence after the last chunk is left out: nothing follows it to keep in step.
    bool PlaceAll(const Readable& readable);

  private:
    bool PlaceChunk(const SourceSpan& chunk, bool readable);
    // Loses the bytes at position: silence of frames sample frames waits for the next chunk.
    void Lose(std::uint64_t position, std::int64_t frames);
    bool PlacePendingSilence();

    TakeWriter& movie_;
    const FoundSound& sound_;
    ZeroRun zeros_;
    SoundAdded& added_;
    std::int64_t pendingSilence_ = 0;
    std::uint64_t pendingAt_ = 0;
    std::int64_t silentChunks_ = 0;
};
