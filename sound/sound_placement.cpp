#include "sound/sound_placement.h"

#include <algorithm>

namespace {

// Zeros may be as few as one sample frame's (digital silence where the sound begins): silence
// made of them costs a chunk each, and stops at this many, about 8 MiB of the movie's tables.
constexpr std::int64_t kMostSilentChunks = 1 << 20;

}  // namespace

bool SoundPlacement::PlaceAll(const Readable& readable) {
    if (!PlaceLeadingSilence()) {
        return false;
    }
    auto lost = track_.lost.begin();
    for (const SourceSpan& chunk : track_.chunks) {
        for (; lost != track_.lost.end() && lost->span.start < chunk.start; ++lost) {
            Lose(lost->span.start, lost->silenceFrames);
        }
        if (!PlaceChunk(chunk, readable(chunk.start, chunk.end))) {
            return false;
        }
    }
    for (; lost != track_.lost.end(); ++lost) {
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

// Silence from the first frame to where the sound began. Where it cannot be placed, for want of
// zeros or of room in the movie, the sound starts early: the report says by how much.
bool SoundPlacement::PlaceLeadingSilence() {
    if (sound_.leadingSilence == 0 || track_.chunks.empty()) {
        return true;
    }
    const std::optional<std::int64_t> placed = PlaceSilence(sound_.leadingSilence);
    if (!placed) {
        return false;
    }
    added_.leadingFrames = *placed;
    added_.leadingWanted = sound_.leadingSilence;
    return true;
}

// The silence waiting for a chunk; false when the movie lost a copy of it (a full disk). Silence
// that cannot be placed leaves the sound after it running early.
bool SoundPlacement::PlacePendingSilence() {
    const std::optional<std::int64_t> placed = PlaceSilence(pendingSilence_);
    if (!placed) {
        return false;
    }
    added_.silentFrames += *placed;
    if (*placed < pendingSilence_ && !added_.runsEarly) {
        added_.runsEarly = true;
        added_.firstEarly = pendingAt_;
    }
    pendingSilence_ = 0;
    return true;
}

// In chunks of the zero bytes' length, up to the most silent chunks a movie is given.
std::optional<std::int64_t> SoundPlacement::PlaceSilence(std::int64_t frames) {
    const std::int32_t frameBytes = sound_.format.BytesPerFrame();
    const std::int64_t perChunk = static_cast<std::int64_t>(zeros_.length) / frameBytes;
    std::int64_t placed = 0;
    while (placed < frames && perChunk > 0 && silentChunks_ < kMostSilentChunks) {
        const std::int64_t chunk = std::min(frames - placed, perChunk);
        const ChunkResult result =
            place_(zeros_.start, zeros_.start + static_cast<std::uint64_t>(chunk * frameBytes));
        if (result == ChunkResult::MovieLost) {
            return std::nullopt;
        }
        if (result != ChunkResult::Placed) {
            break;
        }
        placed += chunk;
        ++silentChunks_;
    }
    return placed;
}
