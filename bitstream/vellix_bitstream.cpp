#include "bitstream/vellix_bitstream.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>

#include "bitstream/file_stream.h"
#include "bitstream/frame_search.h"

namespace {

constexpr std::size_t kWordSize = 4;
static_assert(kReadBlockSize % kWordSize == 0);
static_assert(kReadPieceSize % kWordSize == 0 && kReadBlockSize % kReadPieceSize == 0);
constexpr std::align_val_t kBlockAlignment{4096};

FileOffset AlignDown(FileOffset offset, FileOffset step) {
    return offset - offset % step;
}

// Seeks from the start of the file; a position the stream cannot express fails.
int SeekFromStart(std::FILE* stream, FileOffset offset) {
    if (offset > static_cast<FileOffset>(std::numeric_limits<std::int64_t>::max())) {
        return -1;
    }
    return SeekStream(stream, static_cast<std::int64_t>(offset), SEEK_SET);
}

}  // namespace

vellix_bitstream::vellix_bitstream(const char* path) {
    if (path != nullptr) {
        Open(path);
    }
}

vellix_bitstream::~vellix_bitstream() {
    Close();
}

bool vellix_bitstream::Open(const char* path) {
    Close();
    unreadableBytes_ = 0;
    firstUnreadable_ = 0;
    countedUpTo_ = 0;
    failuresInRow_ = 0;
    if (!block_) {
        block_.reset(static_cast<unsigned char*>(
            ::operator new[](kReadBlockSize, kBlockAlignment, std::nothrow)));
    }
    // A folder, a pipe or a device holds no movie to scan; it is refused like a missing file.
    stream_ = block_ && path != nullptr ? OpenScannableFile(path) : nullptr;
    ownsStream_ = true;
    path_ = stream_ != nullptr ? path : "";
    openedAs_ = IdentityOfStream(stream_);
    return stream_ != nullptr;
}

void vellix_bitstream::Close() {
    if (stream_ != nullptr && ownsStream_) {
        std::fclose(stream_);
    }
    stream_ = nullptr;
    ownsStream_ = false;
    blockStart_ = 0;
    blockLength_ = 0;
    gapEnd_ = 0;
    endOfFileKnown_ = false;
    positionPending_ = false;
}

bool vellix_bitstream::IsOpen() const {
    return stream_ != nullptr;
}

bool vellix_bitstream::IsUnchangedAtPath() const {
    return openedAs_ && IdentityOfStream(stream_) == openedAs_ &&
           IdentityAtPath(path_.c_str()) == openedAs_;
}

std::uint32_t vellix_bitstream::Read(void* buffer, std::uint32_t count) {
    if (stream_ == nullptr) {
        return 0;
    }
    // Read the way the scan reads: a failed read is tried once more before bytes are given up.
    const FileOffset position = Tell();
    positionPending_ = false;
    auto* bytes = static_cast<unsigned char*>(buffer);
    bool failed = false;
    std::size_t got = ReadAt(position, bytes, count, failed);
    if (failed) {
        got += ReadAt(position + got, bytes + got, count - got, failed);
    }
    return static_cast<std::uint32_t>(got);
}

FileOffset vellix_bitstream::Tell() {
    if (stream_ == nullptr) {
        return 0;
    }
    if (positionPending_) {
        return pendingPosition_;
    }
    return static_cast<FileOffset>(TellStream(stream_));
}

int vellix_bitstream::Seek(FileOffset offset) {
    positionPending_ = false;
    return stream_ != nullptr ? SeekFromStart(stream_, offset) : -1;
}

int vellix_bitstream::SeekFromEnd(std::int64_t distance) {
    positionPending_ = false;
    return stream_ != nullptr ? SeekStream(stream_, distance, SEEK_END) : -1;
}

FileOffset vellix_bitstream::GetSize() {
    const FileOffset position = Tell();
    SeekFromEnd(0);
    const FileOffset size = Tell();
    Seek(position);
    return size;
}

bool vellix_bitstream::FindNextFrame(FileOffset offset, FileOffset& start, FileOffset& end,
                                     FrameType& type) {
    start = 0;
    end = 0;
    type = 0;
    if (stream_ == nullptr) {
        return false;
    }
    positionPending_ = false;
    FrameSearch search;
    FileOffset origin = offset;  // the offset of the first word fed to the search
    FileOffset next = offset;    // the offset of the next word to examine
    for (;;) {
        std::size_t words = 0;
        const unsigned char* data = CachedWords(next, words);
        if (data == nullptr && !InUnreadableBytes(next)) {
            FillBlock(next);
            data = CachedWords(next, words);
        }
        if (data == nullptr) {
            if (!InUnreadableBytes(next)) {
                break;  // the end of the file: fewer than 4 bytes left
            }
            // No player could read a frame made of these bytes either: start afresh after them,
            // on the same word grid.
            next += (gapEnd_ - next + kWordSize - 1) / kWordSize * kWordSize;
            origin = next;
            search = FrameSearch();
            continue;
        }
        next += search.Feed(data, words) * kWordSize;
        if (search.IsComplete()) {
            start = origin + search.StartWord() * kWordSize;
            end = next;
            type = kFoundFrameType;
            pendingPosition_ = end;
            positionPending_ = true;
            return true;
        }
    }
    if (search.HasStart()) {
        start = origin + search.StartWord() * kWordSize;
        type = kFoundFrameType;
    }
    return false;
}

void vellix_bitstream::FillBlock(FileOffset position) {
    blockStart_ = position;
    blockLength_ = 0;
    gapEnd_ = position;
    bool failed = false;
    ReadIntoBlock(kReadBlockSize, failed);
    if (failed) {
        RescueBlock();
    }
    gapEnd_ = std::max(gapEnd_, BlockEnd());
}

std::size_t vellix_bitstream::ReadIntoBlock(std::size_t count, bool& failed) {
    const std::size_t got = ReadAt(BlockEnd(), block_.get() + blockLength_, count, failed);
    blockLength_ += got;
    if (got > 0) {
        failuresInRow_ = 0;
    }
    return got;
}

void vellix_bitstream::RescueBlock() {
    if (failuresInRow_ > 0) {
        SkipUnreadableRun();
        return;
    }
    // Next to readable data the failure may pass when the bytes are asked for again.
    bool failed = false;
    ReadIntoBlock(kReadBlockSize - blockLength_, failed);
    if (!failed) {
        return;
    }
    // It did not: read on in pieces; the first piece that fails is where the block ends.
    const FileOffset blockLimit = blockStart_ + kReadBlockSize;
    while (blockLength_ < kReadBlockSize) {
        const FileOffset pieceEnd = AlignDown(BlockEnd(), kReadPieceSize) + kReadPieceSize;
        const auto wanted = static_cast<std::size_t>(std::min(pieceEnd, blockLimit) - BlockEnd());
        const std::size_t got = ReadIntoBlock(wanted, failed);
        if (failed) {
            MarkUnreadable(pieceEnd);
            return;
        }
        if (got < wanted) {
            return;  // the end of the file
        }
    }
}

// Disk-rescue tools do the same on a failing card: a read that fails right after unreadable
// bytes skips ahead, twice as far each time, so that a source failing everywhere ends in bounded
// time; where the read at the end of a skip works, the skipped bytes are read back piece by
// piece, so that no readable data next to the bad run is lost.
void vellix_bitstream::SkipUnreadableRun() {
    const FileOffset from = BlockEnd();
    const unsigned doublings = std::min(failuresInRow_, 31u);
    const FileOffset skip = std::min(FileOffset{kReadPieceSize} << doublings, kLongestSkip);
    const FileOffset probe = AlignDown(from, kReadPieceSize) + skip;
    if (probe >= EndOfFile()) {
        MarkUnreadable(EndOfFile());
        return;
    }
    // The block holds nothing: its memory serves for the pieces read here.
    unsigned char* piece = block_.get();
    bool failed = false;
    const std::size_t got = ReadAt(probe, piece, kReadPieceSize, failed);
    if (got == 0) {
        MarkUnreadable(failed ? probe + kReadPieceSize : probe);
        return;
    }
    FileOffset readable = probe;
    const FileOffset firstPieceEnd = AlignDown(from, kReadPieceSize) + kReadPieceSize;
    while (readable > firstPieceEnd) {
        const FileOffset pieceStart = readable - kReadPieceSize;
        if (ReadAt(pieceStart, piece, kReadPieceSize, failed) != kReadPieceSize || failed) {
            break;
        }
        readable = pieceStart;
    }
    MarkUnreadable(readable);
}

void vellix_bitstream::MarkUnreadable(FileOffset gapEnd) {
    const FileOffset gapStart = BlockEnd();
    gapEnd_ = std::max(std::min(gapEnd, EndOfFile()), gapStart);
    ++failuresInRow_;
    const FileOffset uncounted = std::max(gapStart, countedUpTo_);
    if (gapEnd_ > uncounted) {
        if (unreadableBytes_ == 0 || uncounted < firstUnreadable_) {
            firstUnreadable_ = uncounted;
        }
        unreadableBytes_ += gapEnd_ - uncounted;
        countedUpTo_ = gapEnd_;
    }
}

bool vellix_bitstream::InUnreadableBytes(FileOffset position) const {
    return gapEnd_ > BlockEnd() && position >= blockStart_ && position < gapEnd_;
}

FileOffset vellix_bitstream::EndOfFile() {
    if (!endOfFileKnown_) {
        endOfFileKnown_ = true;
        endOfFile_ = std::numeric_limits<FileOffset>::max();
        if (SeekStream(stream_, 0, SEEK_END) == 0) {
            const std::int64_t told = TellStream(stream_);
            if (told >= 0) {
                endOfFile_ = static_cast<FileOffset>(told);
            }
        }
    }
    return endOfFile_;
}

std::size_t vellix_bitstream::ReadAt(FileOffset position, unsigned char* buffer, std::size_t count,
                                     bool& failed) {
    failed = false;
    if (SeekFromStart(stream_, position) != 0) {
        return 0;
    }
    // An error left from an earlier read would pass for this one's.
    std::clearerr(stream_);
    // A short read is not yet the end: read until the bytes are all there or none come.
    std::size_t got = 0;
    while (got < count) {
        const std::size_t part = std::fread(buffer + got, 1, count - got, stream_);
        if (part == 0) {
            failed = std::ferror(stream_) != 0;
            break;
        }
        got += part;
    }
    return got;
}

const unsigned char* vellix_bitstream::CachedWords(FileOffset position, std::size_t& words) const {
    if (position < blockStart_ || position - blockStart_ + kWordSize > blockLength_) {
        return nullptr;
    }
    const std::size_t skip = static_cast<std::size_t>(position - blockStart_);
    words = (blockLength_ - skip) / kWordSize;
    return block_.get() + skip;
}

void vellix_bitstream::BlockRelease::operator()(unsigned char* block) const {
    ::operator delete[](block, kBlockAlignment);
}
