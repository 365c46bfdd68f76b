/*
 * Builds the sample table atoms of a media from either a video sample table or a list of sound
 * chunks. Each atom body is a TableBody that knows its entry width and header size. It counts its
 * entries in its constructor, so that Size() is right before anything is written. WriteTo then
 * walks the same source again in the same order and writes entries that match that count. The
 * helper walks group samples into chunks, and chunks into runs, so that the counting pass and the
 * writing pass agree.
 */
#include "runtime/sample_table_atoms.h"

#include "atoms/atom_types.h"

namespace tarnwick::runtime {

using namespace tarnwick::atoms;

namespace {

// Calls visit(first sample, sample count) for each chunk: a run of samples each starting where
// the one before it ends.
template <typename Visit>
void ForEachChunk(const SampleTable& samples, Visit&& visit) {
    // A chunk ends where the next sample does not start at this one's end, or where the table
    // ends. For example, offsets 0, 10, 50 with sizes 10, 10, 10 give visits (0, 2) and (2, 1). An
    // empty table never enters the loop and visits nothing.
    std::size_t first = 0;
    for (std::size_t i = 1; i <= samples.Count(); ++i) {
        if (i == samples.Count() ||
            samples.OffsetAt(i) != samples.OffsetAt(i - 1) + samples.SizeAt(i - 1)) {
            visit(first, i - first);
            first = i;
        }
    }
}

// Calls visit(first chunk number, samples per chunk) for each run of chunks of equal length.
template <typename Visit>
void ForEachChunkRun(const SampleTable& samples, Visit&& visit) {
    std::size_t chunkNumber = 0;
    std::size_t lastLength = 0;
    // Chunk numbers are 1-based, so the counter is bumped before use. Since every chunk has at
    // least one sample, the first chunk always differs from the starting lastLength of 0. For
    // example, chunk lengths 3, 3, 2 give visits (1, 3) and (3, 2).
    ForEachChunk(samples, [&](std::size_t, std::size_t length) {
        ++chunkNumber;
        if (length != lastLength) {
            visit(chunkNumber, length);
            lastLength = length;
        }
    });
}

// Calls visit(first chunk number, sample frames per chunk) for each run of sound chunks of equal
// length.
template <typename Visit>
void ForEachChunkRun(const SoundChunks& chunks, Visit&& visit) {
    std::uint32_t lastLength = 0;
    for (std::size_t i = 0; i < chunks.Count(); ++i) {
        // Frame counts are positive, so the first chunk is always reported, and i + 1 makes its
        // number 1-based.
        if (chunks.At(i).frames != lastLength) {
            visit(i + 1, chunks.At(i).frames);
            lastLength = chunks.At(i).frames;
        }
    }
}

// A table atom: version and flags, an entry count, then entries of fixed width. headerSize
// counts what lies between the flags and the entries.
template <typename Table = SampleTable>
class TableBody : public AtomBody {
  public:
    // The table is held by reference, so it must outlive this body and the atom that owns it.
    TableBody(const Table& samples, std::uint64_t headerSize, std::uint64_t entryWidth)
        : samples_(samples), headerSize_(headerSize), entryWidth_(entryWidth) {}

    // Size is 4 bytes of version and flags, plus the header, plus one fixed-width entry per
    // counted entry. For example, a sync table with 3 sync samples takes 4 + 4 + 3 × 4 = 20 bytes.
    std::uint64_t Size() const final {
        return kVersionAndFlagsSize + headerSize_ + entryCount_ * entryWidth_;
    }
    void WriteTo(BigEndianWriter& out) const final {
        PutVersionAndFlags(out);
        WriteTable(out);
    }

  protected:
    virtual void WriteTable(BigEndianWriter& out) const = 0;

    const Table& samples_;
    // Size() reads this, so each subclass must count exactly the entries its WriteTable writes. A
    // mismatch would make the declared size disagree with the bytes written.
    std::uint64_t entryCount_ = 0;  // set by each table's constructor

  private:
    std::uint64_t headerSize_;
    std::uint64_t entryWidth_;
};

class TimeToSampleBody : public TableBody<> {
  public:
    explicit TimeToSampleBody(const SampleTable& samples) : TableBody(samples, 4, 8) {
        // Each duration run is one 8-byte entry: a sample count and a duration.
        samples.ForEachDurationRun([&](const DurationRun&) { ++entryCount_; });
    }
    void WriteTable(BigEndianWriter& out) const override {
        out.U32(static_cast<std::uint32_t>(entryCount_));
        samples_.ForEachDurationRun([&](const DurationRun& run) {
            out.U32(run.count);
            out.U32(static_cast<std::uint32_t>(run.duration));
        });
    }
};

class SyncSampleBody : public TableBody<> {
  public:
    explicit SyncSampleBody(const SampleTable& samples) : TableBody(samples, 4, 4) {
        entryCount_ = samples.SyncCount();
    }
    void WriteTable(BigEndianWriter& out) const override {
        out.U32(static_cast<std::uint32_t>(entryCount_));
        for (std::size_t i = 0; i < samples_.Count(); ++i) {
            if (samples_.IsSyncAt(i)) {
                // Sync sample numbers are 1-based.
                out.U32(static_cast<std::uint32_t>(i + 1));
            }
        }
    }
};

template <typename Table>
class SampleToChunkBody : public TableBody<Table> {
  public:
    // Each entry is three 32-bit words: first chunk, samples per chunk and description index. That
    // makes the width 12.
    explicit SampleToChunkBody(const Table& samples) : TableBody<Table>(samples, 4, 12) {
        ForEachChunkRun(samples, [&](std::size_t, std::size_t) { ++this->entryCount_; });
    }
    void WriteTable(BigEndianWriter& out) const override {
        out.U32(static_cast<std::uint32_t>(this->entryCount_));
        ForEachChunkRun(this->samples_, [&](std::size_t firstChunk, std::size_t length) {
            out.U32(static_cast<std::uint32_t>(firstChunk));
            out.U32(static_cast<std::uint32_t>(length));
            out.U32(1);  // sample description 1
        });
    }
};

class SampleSizeBody : public TableBody<> {
  public:
    explicit SampleSizeBody(const SampleTable& samples) : TableBody(samples, 8, 4) {
        entryCount_ = samples.Count();
    }
    void WriteTable(BigEndianWriter& out) const override {
        // The header is 8 bytes: a common size of 0, then the count.
        out.U32(0);  // no common size: one entry per sample
        out.U32(static_cast<std::uint32_t>(entryCount_));
        for (std::size_t i = 0; i < samples_.Count(); ++i) {
            out.U32(samples_.SizeAt(i));
        }
    }
};

class ChunkOffsetBody : public TableBody<> {
  public:
    // Width 8 because each chunk's offset is written as a 64-bit value. The offset comes from the
    // chunk's first sample.
    explicit ChunkOffsetBody(const SampleTable& samples) : TableBody(samples, 4, 8) {
        ForEachChunk(samples, [&](std::size_t, std::size_t) { ++entryCount_; });
    }
    void WriteTable(BigEndianWriter& out) const override {
        out.U32(static_cast<std::uint32_t>(entryCount_));
        ForEachChunk(samples_,
                     [&](std::size_t first, std::size_t) { out.U64(samples_.OffsetAt(first)); });
    }
};

// Every sample frame lasts 1: one run.
class SoundTimeToSampleBody : public TableBody<SoundChunks> {
  public:
    explicit SoundTimeToSampleBody(const SoundChunks& chunks) : TableBody(chunks, 4, 8) {
        // An empty sound media has no entry. Otherwise a single entry covers all sample frames at
        // duration 1.
        entryCount_ = chunks.TotalFrames() > 0 ? 1 : 0;
    }
    void WriteTable(BigEndianWriter& out) const override {
        out.U32(static_cast<std::uint32_t>(entryCount_));
        if (entryCount_ != 0) {
            out.U32(static_cast<std::uint32_t>(samples_.TotalFrames()));
            out.U32(1);
        }
    }
};

// One size for every sample frame, so no entries.
class SoundSampleSizeBody : public TableBody<SoundChunks> {
  public:
    // An entry width of 0 fixes the size at 4 + 8 = 12 bytes, whatever the number of frames.
    SoundSampleSizeBody(const SoundChunks& chunks, std::uint32_t frameBytes)
        : TableBody(chunks, 8, 0), frameBytes_(frameBytes) {}
    void WriteTable(BigEndianWriter& out) const override {
        out.U32(frameBytes_);
        out.U32(static_cast<std::uint32_t>(samples_.TotalFrames()));
    }

  private:
    std::uint32_t frameBytes_;
};

class SoundChunkOffsetBody : public TableBody<SoundChunks> {
  public:
    explicit SoundChunkOffsetBody(const SoundChunks& chunks) : TableBody(chunks, 4, 8) {
        entryCount_ = chunks.Count();
    }
    void WriteTable(BigEndianWriter& out) const override {
        out.U32(static_cast<std::uint32_t>(entryCount_));
        for (std::size_t i = 0; i < samples_.Count(); ++i) {
            out.U64(samples_.At(i).offset);
        }
    }
};

}  // namespace

std::vector<Atom> SoundSampleTableAtoms(const SoundChunks& chunks, std::uint32_t frameBytes) {
    std::vector<Atom> atoms;
    atoms.emplace_back(kTimeToSampleAtom, std::make_unique<SoundTimeToSampleBody>(chunks));
    atoms.emplace_back(kSampleToChunkAtom,
                       std::make_unique<SampleToChunkBody<SoundChunks>>(chunks));
    atoms.emplace_back(kSampleSizeAtom, std::make_unique<SoundSampleSizeBody>(chunks, frameBytes));
    atoms.emplace_back(kChunkOffset64Atom, std::make_unique<SoundChunkOffsetBody>(chunks));
    return atoms;
}

std::vector<Atom> SampleTableAtoms(const SampleTable& samples) {
    std::vector<Atom> atoms;
    atoms.emplace_back(kTimeToSampleAtom, std::make_unique<TimeToSampleBody>(samples));
    // The sync table is written only when at least one sample is not sync.
    if (samples.SyncCount() != samples.Count()) {
        atoms.emplace_back(kSyncSampleAtom, std::make_unique<SyncSampleBody>(samples));
    }
    atoms.emplace_back(kSampleToChunkAtom,
                       std::make_unique<SampleToChunkBody<SampleTable>>(samples));
    atoms.emplace_back(kSampleSizeAtom, std::make_unique<SampleSizeBody>(samples));
    atoms.emplace_back(kChunkOffset64Atom, std::make_unique<ChunkOffsetBody>(samples));
    return atoms;
}

}  // namespace tarnwick::runtime
