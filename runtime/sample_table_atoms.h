// The sample table atoms of a media: durations (stts), sync samples (stss), samples per chunk
// (stsc), sample sizes (stsz) and 64-bit chunk offsets (co64). Video samples that lie back to
// back in the source share a chunk; a sound media's chunks are the ones it was given, and its
// samples are sample frames of one size and duration.
#pragma once

#include <vector>

#include "runtime/atoms.h"
#include "runtime/sample_table.h"
#include "runtime/sound_chunks.h"

namespace tarnwick::runtime {

// The tables in the order the sample table atom holds them after the sample description. The
// sync sample table is left out when every sample is sync. The table must outlive the atoms.
std::vector<Atom> SampleTableAtoms(const SampleTable& samples);

// The tables of a sound media whose sample frames take frameBytes each: every sample frame
// lasts 1 and is sync, so neither durations nor sizes are listed one by one.
std::vector<Atom> SoundSampleTableAtoms(const SoundChunks& chunks, std::uint32_t frameBytes);

}  // namespace tarnwick::runtime
