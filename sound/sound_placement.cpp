#include "sound/sound_placement.h"

#include <algorithm>

namespace {

// Zeros may be as few as one sample frame's (digital silence where the sound begins): silence
// made of them costs a chunk each, and stops at this many, about 8 MiB of the movie's tables.
constexpr std::int64_t kMostSilentChunks = 1 << 20;

}  // namespace

bool SoundPlacement::PlaceAll(const Readable& readable) {
    auto lost = sound_.lost.begin();
    for (const SourceSpan& chunk : sound_.chunks) {
        for (; lost != sound_.lost.end() && lost->span.start < chunk.start; ++lost) {
            Lose(lost->span.start, lost->silenceFrames);
        }
        if (!PlaceChunk(chunk, readable(chunk.start, chunk.end))) {
            return false;
        }
    }
    for (; lost != sound_.lost.end(); ++lost) {
        Lose(lost->span.start, lost->silenceFrames);
    }
    return true;
}

// Bytes the scan gave up are in no movie: a reference to them would promise sound that no
// player can read.
bool SoundPlacement::PlaceChunk(const SourceSpan& chunk, bool readable) {
    if (!PlacePendingSilence()) {
        return false;
    }
    const std::int32_t frameBytes = sound_.format.BytesPerFrame();
    const auto frames = static_cast<std::int64_t>(chunk.end - chunk.start) / frameBytes;
    const ChunkResult result = readable ? place_(chunk.start, chunk.end) : ChunkResult::Refused;
    if (result == ChunkResult::MovieLost) {
        return false;
    }
    if (result != ChunkResult::Placed) {
        const bool soundAlone = chunk.end - chunk.start <= sound_.longestSoundAlone;
        Lose(chunk.start, soundAlone ? frames : 0);
        return true;
    }
    ++added_.chunks;
    added_.sampleFrames += frames;
    return true;
}

void SoundPlacement::Lose(std::uint64_t position, std::int64_t frames) {
    if (added_.lostChunks++ == 0 || position < added_.firstLost) {
        added_.firstLost = position;
    }
    if (pendingSilence_ == 0) {
        pendingAt_ = position;
    }
    pendingSilence_ += frames;
}

// The silence waiting for a chunk, in chunks of the zero bytes' length; false when the movie
// lost a copy of them (a full disk). Silence that cannot be placed, for want of zeros or of room
// in the movie, leaves the sound after it running early.
bool SoundPlacement::PlacePendingSilence() {
    const std::int32_t frameBytes = sound_.format.BytesPerFrame();
    const std::int64_t perChunk = static_cast<std::int64_t>(zeros_.length) / frameBytes;
    while (pendingSilence_ > 0 && perChunk > 0 && silentChunks_ < kMostSilentChunks) {
        const std::int64_t frames = std::min(pendingSilence_, perChunk);
        const ChunkResult result =
            place_(zeros_.start, zeros_.start + static_cast<std::uint64_t>(frames * frameBytes));
        if (result == ChunkResult::MovieLost) {
            return false;
        }
        if (result != ChunkResult::Placed) {
            break;
        }
        pendingSilence_ -= frames;
        added_.silentFrames += frames;
        ++silentChunks_;
    }
    if (pendingSilence_ > 0 && !added_.runsEarly) {
        added_.runsEarly = true;
        added_.firstEarly = pendingAt_;
    }
    pendingSilence_ = 0;
    return true;
}
