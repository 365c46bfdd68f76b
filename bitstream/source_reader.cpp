#include "bitstream/source_reader.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include "bitstream/file_stream.h"
#include "bitstream/read_policy.h"
#include "platform/block_memory.h"
#include "platform/file_reads.h"
#include "platform/same_file.h"

namespace {

namespace platform = tarnwick::platform;

// The file path (UTF-8) leads to now, opened the way the scan opens its source; nothing when it
// leads to no file that could be scanned.
std::optional<platform::FileIdentity> IdentityAtPath(const char* path) {
    std::FILE* stream = OpenScannableFile(path);
    if (stream == nullptr) {
        return std::nullopt;
    }
    const std::optional<platform::FileIdentity> identity =
        platform::IdentityOf(platform::NativeFileOf(stream));
    std::fclose(stream);
    return identity;
}

// The length of the stream's file now; nothing when it cannot be told. Seeking the stream moves
// no read: the file is read at positions.
std::optional<FileOffset> LengthOf(std::FILE* stream) {
    if (platform::SeekStream(stream, 0, SEEK_END) != 0) {
        return std::nullopt;
    }
    const std::int64_t told = platform::TellStream(stream);
    if (told < 0) {
        return std::nullopt;
    }
    return static_cast<FileOffset>(told);
}

}  // namespace

SourceReader::SourceReader() = default;

SourceReader::~SourceReader() {
    Close();
}

bool SourceReader::Open(const char* path) {
    Close();
    if (!blockMemory_) {
        blockMemory_.reset(tarnwick::platform::AllocateBlockMemory(2 * kBlockMemory));
        block_.memory = blockMemory_.get();
        earlier_.memory = block_.memory + kBlockMemory;
    }
    stream_ = blockMemory_ && path != nullptr ? OpenScannableFile(path) : nullptr;
    if (stream_ == nullptr) {
        return false;
    }
    path_ = path;
    openedAs_ = platform::IdentityOf(platform::NativeFileOf(stream_));
    openedTimes_ = platform::TimesOf(platform::NativeFileOf(stream_));
    size_ = LengthOf(stream_);
    policy_ = std::make_unique<ReadPolicy>(
        [this](FileOffset position, unsigned char* buffer, std::size_t count, bool& failed) {
            return ReadAt(position, buffer, count, failed);
        },
        size_.value_or(std::numeric_limits<FileOffset>::max()));
    policy_->SetObserver(observer_);
    policy_->SetStopCheck(stopRequested_);
    policy_->SetThorough(thorough_);
    return true;
}

void SourceReader::Close() {
    if (stream_ != nullptr) {
        std::fclose(stream_);
    }
    stream_ = nullptr;
    size_.reset();
    policy_.reset();
    for (HeldBlock* held : {&block_, &earlier_}) {
        held->start = 0;
        held->length = 0;
    }
    gapEnd_ = 0;
    stoppedShort_ = false;
    position_ = 0;
    lastReadCut_ = false;
}

bool SourceReader::IsOpen() const {
    return stream_ != nullptr;
}

FileOffset SourceReader::GetSize() const {
    return size_.value_or(0);
}

bool SourceReader::IsUnchangedAtPath() const {
    return stream_ != nullptr && openedAs_ &&
           platform::IdentityOf(platform::NativeFileOf(stream_)) == openedAs_ &&
           IdentityAtPath(path_.c_str()) == openedAs_ && LengthOf(stream_) == size_ &&
           openedTimes_ && platform::TimesOf(platform::NativeFileOf(stream_)) == openedTimes_;
}

// The header block after the first frame is read from the scan's own block: it gets the same
// persistence, and the scan sees the very bytes the header was read from.
std::uint32_t SourceReader::Read(void* buffer, std::uint32_t count) {
    lastReadCut_ = false;
    if (stream_ == nullptr) {
        return 0;
    }
    auto* bytes = static_cast<unsigned char*>(buffer);
    std::uint32_t done = 0;
    while (done < count) {
        const FileOffset at = position_ + done;
        if (!block_.Holds(at) && !InUnreadableBytes(at)) {
            FillBlock(at);
        }
        if (!block_.Holds(at)) {
            lastReadCut_ = InUnreadableBytes(at);
            break;  // given up, or the end of the file
        }
        const auto part =
            static_cast<std::uint32_t>(std::min<FileOffset>(BlockEnd() - at, count - done));
        std::memcpy(bytes + done, block_.Data() + (at - block_.start), part);
        done += part;
    }
    position_ += done;
    return done;
}

// Bytes behind the scan (the frame header, the bytes between frames) are mostly still in the
// block or the one before; those that are not are read once, in a piece of their own, and not
// kept.
std::size_t SourceReader::CopyBytesAt(FileOffset position, unsigned char* buffer,
                                      std::size_t count) {
    std::size_t copied = 0;
    while (stream_ != nullptr && copied < count) {
        const FileOffset at = position + copied;
        std::size_t held = 0;
        if (const unsigned char* data = HeldBytes(at, held)) {
            const std::size_t part = std::min(held, count - copied);
            std::memcpy(buffer + copied, data, part);
            copied += part;
            continue;
        }
        if (InUnreadableBytes(at)) {
            break;
        }
        std::size_t wanted = count - copied;
        if (const std::optional<FileOffset> held = NextHeldAfter(at); held && *held - at < wanted) {
            wanted = static_cast<std::size_t>(*held - at);
        }
        bool failed = false;
        const std::size_t arrived = ReadAt(at, buffer + copied, wanted, failed);
        copied += arrived;
        if (arrived < wanted) {
            break;
        }
    }
    return copied;
}

// A frame found lies mostly in the block and the one before; only what the blocks no longer hold
// is read again, in one read where the card allows.
ReadAgainResult SourceReader::ReadBytesAgain(FileOffset begin, FileOffset end,
                                             unsigned char* buffer) {
    if (!policy_ || !policy_->NoneGivenUp(begin, end)) {
        return ReadAgainResult::kGivenUp;
    }
    for (FileOffset at = begin; at < end;) {
        std::size_t held = 0;
        if (const unsigned char* data = HeldBytes(at, held)) {
            const auto part = static_cast<std::size_t>(std::min<FileOffset>(held, end - at));
            std::memcpy(buffer + (at - begin), data, part);
            at += part;
            continue;
        }
        FileOffset partEnd = end;
        if (const std::optional<FileOffset> next = NextHeldAfter(at); next && *next < end) {
            partEnd = *next;
        }
        const ReadAgainResult result =
            policy_->ReadAgain(at, buffer + (at - begin), static_cast<std::size_t>(partEnd - at));
        if (result != ReadAgainResult::kRead) {
            return result;
        }
        at = partEnd;
    }
    return ReadAgainResult::kRead;
}

FileOffset SourceReader::Tell() const {
    return stream_ != nullptr ? position_ : 0;
}

FileOffset SourceReader::UnreadableBytes() const {
    return policy_ ? policy_->UnreadableBytes() : 0;
}

FileOffset SourceReader::FirstUnreadableOffset() const {
    return policy_ ? policy_->FirstUnreadableOffset() : 0;
}

bool SourceReader::NoneGivenUp(FileOffset begin, FileOffset end) const {
    return !policy_ || policy_->NoneGivenUp(begin, end);
}

void SourceReader::SetStopCheck(std::function<bool()> stopRequested) {
    stopRequested_ = std::move(stopRequested);
    if (policy_) {
        policy_->SetStopCheck(stopRequested_);
    }
}

void SourceReader::SetBadRegionObserver(BadRegionObserver observer) {
    observer_ = std::move(observer);
    if (policy_) {
        policy_->SetObserver(observer_);
    }
}

void SourceReader::SetThorough(bool thorough) {
    thorough_ = thorough;
    if (policy_) {
        policy_->SetThorough(thorough_);
    }
}

const unsigned char* SourceReader::BytesAt(FileOffset position, std::size_t wanted,
                                           std::size_t& count, bool& last) {
    const unsigned char* data = block_.BytesFrom(position, count);
    const bool refill = data == nullptr ? !InUnreadableBytes(position)
                                        : count < wanted && !ReadableBytesEndWithBlock();
    if (refill) {
        FillBlock(position);
        data = block_.BytesFrom(position, count);
    }
    last = ReadableBytesEndWithBlock();
    return data;
}

FileOffset SourceReader::UnreadableEndAt(FileOffset position) const {
    return InUnreadableBytes(position) ? gapEnd_ : position;
}

// The policy may stop short of a block where it stops narrowing; the block is filled on until it
// is full, or bytes are given up, or the file ends.
void SourceReader::FillBlock(FileOffset position) {
    std::swap(block_, earlier_);
    std::size_t kept = 0;
    if (earlier_.Holds(position) && earlier_.End() - position <= kBlockCarry) {
        kept = static_cast<std::size_t>(earlier_.End() - position);
        std::memcpy(block_.memory + kBlockCarry - kept,
                    earlier_.Data() + (position - earlier_.start), kept);
    }
    // The reads land on the page after the kept bytes: a medium read directly (FUSE, a device)
    // is asked for the same pieces whatever was kept.
    block_.dataOffset = kBlockCarry - kept;
    block_.start = position;
    block_.length = kept;
    gapEnd_ = BlockEnd();
    stoppedShort_ = false;
    while (block_.length < kept + kReadBlockSize && !stoppedShort_) {
        const ReadOutcome outcome = policy_->Read(BlockEnd(), block_.Data() + block_.length,
                                                  kept + kReadBlockSize - block_.length);
        block_.length += outcome.bytes;
        gapEnd_ = std::max(outcome.gapEnd, BlockEnd());
        stoppedShort_ = gapEnd_ > BlockEnd() || outcome.bytes == 0;
    }
}

bool SourceReader::InUnreadableBytes(FileOffset position) const {
    return gapEnd_ > BlockEnd() && position >= block_.start && position < gapEnd_;
}

std::size_t SourceReader::ReadAt(FileOffset position, unsigned char* buffer, std::size_t count,
                                 bool& failed) {
    return platform::ReadAt(platform::NativeFileOf(stream_), position, buffer, count, failed);
}

const unsigned char* SourceReader::HeldBlock::BytesFrom(FileOffset position,
                                                        std::size_t& count) const {
    if (!Holds(position)) {
        return nullptr;
    }
    const std::size_t skip = static_cast<std::size_t>(position - start);
    count = length - skip;
    return Data() + skip;
}

const unsigned char* SourceReader::HeldBytes(FileOffset position, std::size_t& count) const {
    const unsigned char* data = block_.BytesFrom(position, count);
    return data != nullptr ? data : earlier_.BytesFrom(position, count);
}

std::optional<FileOffset> SourceReader::NextHeldAfter(FileOffset position) const {
    std::optional<FileOffset> next;
    for (const HeldBlock* held : {&block_, &earlier_}) {
        if (held->length > 0 && held->start > position) {
            next = std::min(next.value_or(held->start), held->start);
        }
    }
    return next;
}

void SourceReader::BlockMemoryRelease::operator()(unsigned char* memory) const {
    tarnwick::platform::ReleaseBlockMemory(memory, 2 * kBlockMemory);
}
