#include "bitstream/vellix_bitstream.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "bitstream/file_stream.h"
#include "bitstream/frame_search.h"

namespace {

constexpr std::size_t kWordSize = 4;
static_assert(kReadBlockSize % kWordSize == 0);
static_assert(kReadPieceSize % kWordSize == 0);
constexpr std::align_val_t kBlockAlignment{4096};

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
    if (!block_) {
        block_.reset(static_cast<unsigned char*>(
            ::operator new[](kReadBlockSize, kBlockAlignment, std::nothrow)));
    }
    // A folder, a pipe or a device holds no movie to scan; it is refused like a missing file.
    stream_ = block_ && path != nullptr ? OpenScannableFile(path) : nullptr;
    if (stream_ == nullptr) {
        return false;
    }
    path_ = path;
    openedAs_ = IdentityOfStream(stream_);
    // The length the file has now is the one the scan answers for, even if reads end earlier.
    FileOffset size = std::numeric_limits<FileOffset>::max();
    if (SeekStream(stream_, 0, SEEK_END) == 0) {
        const std::int64_t told = TellStream(stream_);
        if (told >= 0) {
            size = static_cast<FileOffset>(told);
        }
    }
    policy_.emplace([this](FileOffset position, unsigned char* buffer, std::size_t count,
                           bool& failed) { return ReadAt(position, buffer, count, failed); },
                    size);
    policy_->SetObserver(observer_);
    return true;
}

void vellix_bitstream::Close() {
    if (stream_ != nullptr) {
        std::fclose(stream_);
    }
    stream_ = nullptr;
    policy_.reset();
    blockStart_ = 0;
    blockLength_ = 0;
    gapEnd_ = 0;
    position_ = 0;
    lastReadCut_ = false;
}

bool vellix_bitstream::IsOpen() const {
    return stream_ != nullptr;
}

bool vellix_bitstream::IsUnchangedAtPath() const {
    return openedAs_ && IdentityOfStream(stream_) == openedAs_ &&
           IdentityAtPath(path_.c_str()) == openedAs_;
}

// The header block after the first frame is read from the scan's own block: it gets the same
// persistence, and the scan sees the very bytes the header was read from.
std::uint32_t vellix_bitstream::Read(void* buffer, std::uint32_t count) {
    lastReadCut_ = false;
    if (stream_ == nullptr) {
        return 0;
    }
    auto* bytes = static_cast<unsigned char*>(buffer);
    std::uint32_t done = 0;
    while (done < count) {
        const FileOffset at = position_ + done;
        if ((at < blockStart_ || at >= BlockEnd()) && !InUnreadableBytes(at)) {
            FillBlock(at);
        }
        if (at < blockStart_ || at >= BlockEnd()) {
            lastReadCut_ = InUnreadableBytes(at);
            break;  // given up, or the end of the file
        }
        const auto part =
            static_cast<std::uint32_t>(std::min<FileOffset>(BlockEnd() - at, count - done));
        std::memcpy(bytes + done, block_.get() + (at - blockStart_), part);
        done += part;
    }
    position_ += done;
    return done;
}

FileOffset vellix_bitstream::Tell() {
    return stream_ != nullptr ? position_ : 0;
}

int vellix_bitstream::Seek(FileOffset offset) {
    if (stream_ == nullptr || SeekFromStart(stream_, offset) != 0) {
        return -1;
    }
    position_ = offset;
    return 0;
}

int vellix_bitstream::SeekFromEnd(std::int64_t distance) {
    if (stream_ == nullptr || SeekStream(stream_, distance, SEEK_END) != 0) {
        return -1;
    }
    position_ = static_cast<FileOffset>(TellStream(stream_));
    return 0;
}

FileOffset vellix_bitstream::GetSize() {
    const FileOffset position = Tell();
    SeekFromEnd(0);
    const FileOffset size = Tell();
    Seek(position);
    return size;
}

FileOffset vellix_bitstream::UnreadableBytes() const {
    return policy_ ? policy_->UnreadableBytes() : 0;
}

FileOffset vellix_bitstream::FirstUnreadableOffset() const {
    return policy_ ? policy_->FirstUnreadableOffset() : 0;
}

void vellix_bitstream::SetBadRegionObserver(BadRegionObserver observer) {
    observer_ = std::move(observer);
    if (policy_) {
        policy_->SetObserver(observer_);
    }
}

bool vellix_bitstream::FindNextFrame(FileOffset offset, FileOffset& start, FileOffset& end,
                                     FrameType& type) {
    start = 0;
    end = 0;
    type = 0;
    if (stream_ == nullptr) {
        return false;
    }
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
            position_ = end;
            return true;
        }
    }
    position_ = std::max(gapEnd_, next);
    if (search.HasStart()) {
        start = origin + search.StartWord() * kWordSize;
        type = kFoundFrameType;
    }
    return false;
}

// The policy may stop short of a block where it stops narrowing; the block is filled on until it
// is full, or bytes are given up, or the file ends.
void vellix_bitstream::FillBlock(FileOffset position) {
    blockStart_ = position;
    blockLength_ = 0;
    gapEnd_ = position;
    while (blockLength_ < kReadBlockSize) {
        const ReadOutcome outcome =
            policy_->Read(BlockEnd(), block_.get() + blockLength_, kReadBlockSize - blockLength_);
        blockLength_ += outcome.bytes;
        gapEnd_ = std::max(outcome.gapEnd, BlockEnd());
        if (gapEnd_ > BlockEnd() || outcome.bytes == 0) {
            break;
        }
    }
}

bool vellix_bitstream::InUnreadableBytes(FileOffset position) const {
    return gapEnd_ > BlockEnd() && position >= blockStart_ && position < gapEnd_;
}

std::size_t vellix_bitstream::ReadAt(FileOffset position, unsigned char* buffer, std::size_t count,
                                     bool& failed) {
    return ReadFileAt(stream_, position, buffer, count, failed);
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
