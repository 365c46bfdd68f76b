// The damaged movie as the scan reads it: opened read-only, its length measured once, and read
// with positioned, unbuffered reads into a block in memory (the block before it is kept too: the
// bytes between two frames mostly lie there). Bytes that cannot be read are given up and
// counted, and the reads go on after them; how hard it tries first is read_policy.h's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/same_file.h"

// A byte position in the source file, never narrowed to 32 bits.
using FileOffset = std::uint64_t;

// How many bytes the reader asks the medium for at a time: its block.
inline constexpr std::size_t kReadBlockSize = 1024 * 1024;
// How many bytes at the end of a block a fill keeps in front of the next block instead of reading
// them again: a search that needs bytes past the block's end needs at most this many of its own.
inline constexpr std::size_t kBlockCarry = 4096;

// A run of unreadable bytes that the reader skipped over and went back over: begin is where the
// run starts; end is 0 while the reader is still at work on it, then the first byte after what
// it went back over.
struct BadRegion {
    FileOffset begin = 0;
    FileOffset end = 0;
};
using BadRegionObserver = std::function<void(const BadRegion&)>;

// What a read of bytes read before gave: all of them, or not all since some are given up (now or
// before), or not all since the stop check asked to stop while a failing read was tried again.
enum class ReadAgainResult { kRead, kGivenUp, kStopped };

class ReadPolicy;

class SourceReader {
  public:
    SourceReader();
    virtual ~SourceReader();

    SourceReader(const SourceReader&) = delete;
    SourceReader& operator=(const SourceReader&) = delete;

    // Anything but a file that can be scanned (file_stream.h) is refused like a missing file.
    bool Open(const char* path);
    void Close();
    bool IsOpen() const;

    // The file's length when it was opened: the length the scan answers for, even if reads end
    // earlier. 0 without a file, or when it could not be told.
    FileOffset GetSize() const;

    // Reads up to count bytes at the current position from the block, with the same persistence
    // as the frame search. Fewer arrive at the end of the file, or where bytes were given up (then
    // LastReadCut() is true). Without a file, Read and Tell give 0.
    std::uint32_t Read(void* buffer, std::uint32_t count);
    bool LastReadCut() const { return lastReadCut_; }
    // Copies up to count bytes at position into buffer without moving the position or the block:
    // from the block where it holds them, else with a positioned read of their own. Fewer arrive
    // at the end of the file or where bytes cannot be read.
    std::size_t CopyBytesAt(FileOffset position, unsigned char* buffer, std::size_t count);
    FileOffset Tell() const;
    // Reads exactly the bytes [begin, end) into buffer again, for a copy of bytes the scan passed
    // over: from the blocks where they still lie, else from the file under the read policy's rule
    // for bytes read again (read_policy.h). Bytes given up are never asked for again. Moves neither
    // the position nor the blocks.
    ReadAgainResult ReadBytesAgain(FileOffset begin, FileOffset end, unsigned char* buffer);

    // The bytes that could not be read since the file was opened, each counted once even when a
    // later read passes over them again (0 when every read worked), and the file offset of the
    // first of them. Bytes given up in a long unreadable run count, and so do bytes the file had
    // when it was opened but no longer gives.
    FileOffset UnreadableBytes() const;
    FileOffset FirstUnreadableOffset() const;
    // Whether none of the bytes [begin, end) had to be given up as unreadable so far: bytes the
    // scan passed over read, or were never tried.
    bool NoneGivenUp(FileOffset begin, FileOffset end) const;

    // Told when the reader enters a long unreadable run and when it has gone back over it.
    void SetBadRegionObserver(BadRegionObserver observer);
    // Thorough: every piece of a long unreadable run is tried once, not only probes (slower).
    void SetThorough(bool thorough);

    // Asked once a block while the frame scanner walks the file, and by the read policy in a bad
    // run: true ends the search at once, as the file's end would (a user who asked to stop).
    // None to search on always.
    void SetStopCheck(std::function<bool()> stopRequested);
    bool StopRequested() const { return stopRequested_ && stopRequested_(); }

    // True when the path the file was opened by still names the open file, and the file is as
    // long as it was then and was not written since: what was read lies in the file the path
    // names, where it was read. False when the file was replaced, moved, grown, cut or written
    // in place, or this cannot be told.
    bool IsUnchangedAtPath() const;

    // For the frame scanner, which walks the file without a position of its own. The bytes
    // readable from position on, up to the end of the block that holds them, counted into count;
    // the block is filled from position when it does not hold them, or holds fewer than wanted
    // (at most kBlockCarry) and more may follow. last tells whether the readable bytes end with the
    // block: at the end of the file or at bytes given up. Null at the end of the file or in bytes
    // given up.
    const unsigned char* BytesAt(FileOffset position, std::size_t wanted, std::size_t& count,
                                 bool& last);
    // The end of the given-up bytes that position lies in, right after the block; position when
    // it lies in none.
    FileOffset UnreadableEndAt(FileOffset position) const;
    // The end of what the last fill settled: the bytes it read and those it gave up after them.
    FileOffset SettledEnd() const { return gapEnd_; }

  protected:
    // The reader's one way into the file: one positioned read of up to count bytes at position
    // into buffer; returns how many arrived, fewer at the end of the file or at a read error;
    // failed tells the two apart. Tests put a failing medium here.
    virtual std::size_t ReadAt(FileOffset position, unsigned char* buffer, std::size_t count,
                               bool& failed);

    // Where Read goes on: the frame scanner leaves it where its search ended.
    void SetPosition(FileOffset position) { position_ = position; }

  private:
    // The memory of both blocks, allocated once (platform/block_memory.h). Each block's part has
    // room for kept bytes in front of its first page: the system copies file data into a block
    // fastest where it lies on a memory page.
    struct BlockMemoryRelease {
        void operator()(unsigned char* memory) const;
    };
    static constexpr std::size_t kBlockMemory = kBlockCarry + kReadBlockSize;

    // A block's part of the memory, and the file bytes it holds: [start, + length), from
    // dataOffset on.
    struct HeldBlock {
        unsigned char* memory = nullptr;
        std::size_t dataOffset = kBlockCarry;
        FileOffset start = 0;
        std::size_t length = 0;

        FileOffset End() const { return start + length; }
        unsigned char* Data() const { return memory + dataOffset; }
        bool Holds(FileOffset position) const { return position >= start && position < End(); }
        // The bytes held from position on, counted into count; null when none.
        const unsigned char* BytesFrom(FileOffset position, std::size_t& count) const;
    };

    // Makes the block hold the bytes from position on (as many as the read policy gives, up to a
    // block) and records the bytes given up right after them; the block it held before becomes
    // the earlier block. The block's last bytes from position on, when there are at most
    // kBlockCarry of them, are kept: the reads go on where the block ended, on the same pieces,
    // and nothing is read twice.
    void FillBlock(FileOffset position);
    // Whether position lies in the bytes given up right after the block.
    bool InUnreadableBytes(FileOffset position) const;
    FileOffset BlockEnd() const { return block_.End(); }
    // Whether no readable byte follows the block: a fill stops short of a whole block only at
    // the end of the file or at bytes given up.
    bool ReadableBytesEndWithBlock() const { return stoppedShort_; }
    // The bytes the block, or else the earlier block, holds from position on, counted into count;
    // null when neither holds position.
    const unsigned char* HeldBytes(FileOffset position, std::size_t& count) const;
    // The first byte after position that the block or the earlier block holds; none when neither
    // holds one.
    std::optional<FileOffset> NextHeldAfter(FileOffset position) const;

    std::FILE* stream_ = nullptr;
    // The path the file was opened by, and which file it named then.
    std::string path_;
    std::optional<tarnwick::platform::FileIdentity> openedAs_;
    std::optional<tarnwick::platform::FileTimes> openedTimes_;
    // The file's length when it was opened; nothing when it could not be told.
    std::optional<FileOffset> size_;
    // Made when the file is opened, with its length then.
    std::unique_ptr<ReadPolicy> policy_;
    BadRegionObserver observer_;
    std::function<bool()> stopRequested_;
    bool thorough_ = false;
    std::unique_ptr<unsigned char[], BlockMemoryRelease> blockMemory_;
    // The block the scan searches, and the one it searched before.
    HeldBlock block_;
    HeldBlock earlier_;
    // The bytes [BlockEnd(), gapEnd_) could not be read; gapEnd_ is BlockEnd() when all could.
    FileOffset gapEnd_ = 0;
    // The last fill stopped short of a whole block: at the end of the file or at bytes given up.
    bool stoppedShort_ = false;
    // Reads go to positions, not to a stream: the position is kept here.
    FileOffset position_ = 0;
    bool lastReadCut_ = false;
};
