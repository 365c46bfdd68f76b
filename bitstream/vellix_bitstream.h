// The reader of the damaged movie: opens it read-only, positions in it with 64-bit offsets and
// finds the complete Vellix frames that still lie in it. A read error is not the end of the file:
// the scan goes on after the bytes that could not be read, as a rescue tool does on a failing disk,
// and tells how many there were.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "bitstream/file_identity.h"

// A byte position in the source file, never narrowed to 32 bits.
using FileOffset = std::uint64_t;

// 0 = no frame; 1 and 3 = key frames; 2 = difference frame.
using FrameType = std::int32_t;

// How many bytes the scanner reads from the file at a time (a multiple of 4).
inline constexpr std::size_t kReadBlockSize = 1024 * 1024;
// After a failed read the bytes are read again in pieces of this size, aligned in the file; a
// piece that still fails is unreadable as a whole. A multiple of 4 that divides the block.
inline constexpr std::size_t kReadPieceSize = 4096;
// In a run of unreadable bytes the scan skips ahead twice as far after each failure, up to this.
inline constexpr FileOffset kLongestSkip = 64 * 1024 * 1024;

class vellix_bitstream {
  public:
    // Opens path for reading when it is not null; IsOpen() tells whether that worked.
    explicit vellix_bitstream(const char* path = nullptr);
    virtual ~vellix_bitstream();

    vellix_bitstream(const vellix_bitstream&) = delete;
    vellix_bitstream& operator=(const vellix_bitstream&) = delete;

    bool Open(const char* path);
    void Close();
    bool IsOpen() const;

    // Reads up to count bytes at the current position; fewer at the end of the file, or where
    // the bytes cannot be read even when asked for twice. Without a stream, Read and Tell give 0
    // and the seeks fail.
    std::uint32_t Read(void* buffer, std::uint32_t count);
    FileOffset Tell();
    int Seek(FileOffset offset);
    int SeekFromEnd(std::int64_t distance);
    // The file's length; the position is unchanged.
    FileOffset GetSize();

    // Finds the next complete frame whose start word lies at offset + 4k. On success the
    // position is the frame's end. start, end and type are 0 before the search begins. A frame
    // is made only of bytes that could be read: where the file would not give up some bytes, a
    // frame around them is dropped and the search starts afresh at the first offset + 4k after
    // them.
    bool FindNextFrame(FileOffset offset, FileOffset& start, FileOffset& end, FrameType& type);

    // The bytes that FindNextFrame could not read since the file was opened, each counted once
    // even when a later search reads past it again (0 when every read worked), and the file
    // offset of the first of them. Bytes skipped in a long unreadable run count as unreadable.
    FileOffset UnreadableBytes() const { return unreadableBytes_; }
    FileOffset FirstUnreadableOffset() const { return firstUnreadable_; }

    // True when the path the file was opened by still names the open file, and the file is as
    // long as it was then: the frames found lie in the file the path names, where they were
    // found. False when the file was replaced, moved, grown or cut, or this cannot be told.
    bool IsUnchangedAtPath() const;

  protected:
    // The scan's one way into the file: reads up to count bytes at position into buffer and
    // returns how many arrived, fewer at the end of the file or at a read error; failed tells
    // the two apart. Tests put a failing medium here.
    virtual std::size_t ReadAt(FileOffset position, unsigned char* buffer, std::size_t count,
                               bool& failed);

  private:
    // Makes the cached block hold the bytes from position on (as many as the file gives, up to
    // a block). When a read fails, the block ends at the first unreadable byte and the bytes
    // known to be unreadable after it are recorded.
    void FillBlock(FileOffset position);
    // Reads up to count bytes at the block's end into the block; returns how many arrived.
    std::size_t ReadIntoBlock(std::size_t count, bool& failed);
    // After the read at the block's end failed: reads the rest again, then piece by piece, and
    // ends the block at the first piece that still fails. Inside a run of failures it skips ahead
    // instead and narrows down only where readable data shows up again.
    void RescueBlock();
    void SkipUnreadableRun();
    // The bytes [blockEnd, gapEnd) are unreadable: the block ends there, and they are counted.
    void MarkUnreadable(FileOffset gapEnd);
    // Whether the word at position touches the unreadable bytes after the cached block.
    bool InUnreadableBytes(FileOffset position) const;
    FileOffset BlockEnd() const { return blockStart_ + blockLength_; }
    // The file's length as the stream tells it, asked once; the largest offset when it cannot
    // be told (a read past the end then ends the scan).
    FileOffset EndOfFile();
    // The whole words cached from position on, counted into words; null when none is cached.
    const unsigned char* CachedWords(FileOffset position, std::size_t& words) const;

    // The read block lies on a memory page: the system copies file data into it fastest there.
    struct BlockRelease {
        void operator()(unsigned char* block) const;
    };

    std::FILE* stream_ = nullptr;
    bool ownsStream_ = false;
    std::string path_;
    std::optional<FileIdentity> openedAs_;
    // The read block, allocated once, and the file bytes it holds: [blockStart_, + blockLength_).
    std::unique_ptr<unsigned char[], BlockRelease> block_;
    FileOffset blockStart_ = 0;
    std::size_t blockLength_ = 0;
    // The bytes [BlockEnd(), gapEnd_) could not be read; gapEnd_ is BlockEnd() when all could.
    FileOffset gapEnd_ = 0;
    // Unreadable bytes met one after another with no readable byte between them.
    unsigned failuresInRow_ = 0;
    FileOffset unreadableBytes_ = 0;
    FileOffset firstUnreadable_ = 0;
    // Unreadable bytes before this offset have been counted.
    FileOffset countedUpTo_ = 0;
    FileOffset endOfFile_ = 0;
    bool endOfFileKnown_ = false;
    // After a frame is found the stream's position is its end; the stream itself is moved there
    // only when it is next read, so the frame-by-frame path makes no system call.
    FileOffset pendingPosition_ = 0;
    bool positionPending_ = false;
};
