// The samples of a sound media: chunks of sample frames of one size, in the order they were
// added. A chunk costs 16 bytes however many sample frames it holds, so an hour of sound costs
// what its chunks do, never what its sample frames would.
#pragma once

#include <cstdint>

#include "runtime/chunked_store.h"

namespace tarnwick::runtime {

struct SoundChunk {
    std::uint64_t offset = 0;
    std::uint32_t frames = 0;  // positive
};

class SoundChunks {
  public:
    // Adds the chunk or, when memory runs out (std::bad_alloc), nothing.
    void Append(const SoundChunk& chunk) {
        chunks_.PushBack(chunk);
        totalFrames_ += chunk.frames;
    }

    std::size_t Count() const { return chunks_.size(); }
    const SoundChunk& At(std::size_t index) const { return chunks_[index]; }
    std::int64_t TotalFrames() const { return totalFrames_; }

  private:
    ChunkedStore<SoundChunk> chunks_;
    std::int64_t totalFrames_ = 0;
};

}  // namespace tarnwick::runtime
