// The reader of the damaged movie: opens it read-only, positions in it with 64-bit offsets and
// finds the complete Vellix frames that still lie in it. A read error is not the end of the file:
// the scan goes on after the bytes that could not be read, as a rescue tool does on a failing disk,
// and tells how many there were. How hard it tries is the read policy's affair (read_policy.h);
// the file itself is read with positioned reads, unbuffered, so that a piece read asks the medium
// for exactly that piece.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "bitstream/file_identity.h"
#include "bitstream/read_policy.h"

// 0 = no frame; 1 and 3 = key frames; 2 = difference frame.
using FrameType = std::int32_t;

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

    // Reads up to count bytes at the current position, with the same persistence as the frame
    // search and from the same block; fewer at the end of the file, or where the read policy gave
    // bytes up (then LastReadCut() is true). Without a stream, Read and Tell give 0 and the seeks
    // fail.
    std::uint32_t Read(void* buffer, std::uint32_t count);
    bool LastReadCut() const { return lastReadCut_; }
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

    // The bytes that could not be read since the file was opened, each counted once even when a
    // later search reads past it again (0 when every read worked), and the file offset of the
    // first of them. Bytes given up in a long unreadable run, and bytes the file had when it was
    // opened but no longer gives, count as unreadable.
    FileOffset UnreadableBytes() const;
    FileOffset FirstUnreadableOffset() const;

    // Told when the scan enters a long unreadable run and when it has gone back over it.
    void SetBadRegionObserver(BadRegionObserver observer);

    // True when the path the file was opened by still names the open file, and the file is as
    // long as it was then: the frames found lie in the file the path names, where they were
    // found. False when the file was replaced, moved, grown or cut, or this cannot be told.
    bool IsUnchangedAtPath() const;

  protected:
    // The scan's one way into the file: one positioned read of up to count bytes at position into
    // buffer; returns how many arrived, fewer at the end of the file or at a read error; failed
    // tells the two apart. Tests put a failing medium here.
    virtual std::size_t ReadAt(FileOffset position, unsigned char* buffer, std::size_t count,
                               bool& failed);

  private:
    // Makes the cached block hold the bytes from position on (as many as the read policy gives,
    // up to a block) and records the bytes given up right after them.
    void FillBlock(FileOffset position);
    // Whether the word at position touches the unreadable bytes after the cached block.
    bool InUnreadableBytes(FileOffset position) const;
    FileOffset BlockEnd() const { return blockStart_ + blockLength_; }
    // The whole words cached from position on, counted into words; null when none is cached.
    const unsigned char* CachedWords(FileOffset position, std::size_t& words) const;

    // The read block lies on a memory page: the system copies file data into it fastest there.
    struct BlockRelease {
        void operator()(unsigned char* block) const;
    };

    std::FILE* stream_ = nullptr;
    // The path the file was opened by, and which file it named then.
    std::string path_;
    std::optional<FileIdentity> openedAs_;
    // Made when the file is opened, with its length then.
    std::optional<ReadPolicy> policy_;
    BadRegionObserver observer_;
    // The read block, allocated once, and the file bytes it holds: [blockStart_, + blockLength_).
    std::unique_ptr<unsigned char[], BlockRelease> block_;
    FileOffset blockStart_ = 0;
    std::size_t blockLength_ = 0;
    // The bytes [BlockEnd(), gapEnd_) could not be read; gapEnd_ is BlockEnd() when all could.
    FileOffset gapEnd_ = 0;
    // Reads go to positions, not to a stream: the position is kept here.
    FileOffset position_ = 0;
    bool lastReadCut_ = false;
};
