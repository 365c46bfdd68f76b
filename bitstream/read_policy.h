// How hard the scan tries for the bytes of a medium that may fail, and what it gives up. It
// promises that a byte is given up only where a read of its own 4 KiB piece failed: after a larger
// read over it had failed too (at most two failed reads for an isolated bad sector), or twice
// right after a bad piece, or once in the 128 KiB after one (bad sectors come in clusters); or
// where it lies in a stretch of less than 1 MiB between failed pieces of a long bad run; or past
// the point where the file ended early. Every readable stretch of 1 MiB or more is read. What it
// gives up is settled before the scan is handed the bytes after it, so frames stay in file order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

// A byte position in the source file, never narrowed to 32 bits.
using FileOffset = std::uint64_t;

// How many bytes the scanner reads from the file at a time (a multiple of 4).
inline constexpr std::size_t kReadBlockSize = 1024 * 1024;
// After a failed read the bytes are read again in pieces of this size, aligned in the file; a
// piece that still fails is unreadable as a whole. A multiple of 4 that divides the block.
inline constexpr std::size_t kReadPieceSize = 4096;
// A failed read is narrowed to pieces over at most this many bytes from where it stopped: the
// most that a medium fails as a whole (a FUSE request). A piece failing past it was not asked for
// yet; it gets a larger read first, as any fresh failure does. So many bytes after a bad piece
// are read piece by piece too.
inline constexpr FileOffset kNarrowSpan = 128 * 1024;
// In a run of unreadable pieces the scan skips ahead twice as far after each failure, up to this.
inline constexpr FileOffset kLongestSkip = 64 * 1024 * 1024;
// The bytes skipped are gone back over with one piece read at least this often, so that no
// readable stretch of this length in them is missed.
inline constexpr FileOffset kProbeSpacing = 1024 * 1024;

// One read of the medium: up to count bytes at position into buffer; returns how many arrived,
// fewer at the end of the file or at a read error, which failed tells apart.
using MediumRead = std::function<std::size_t(FileOffset position, unsigned char* buffer,
                                             std::size_t count, bool& failed)>;

// A run of unreadable bytes that the policy skipped over and went back over: begin is where the
// run starts; end is 0 while the policy is still at work on it, then the first byte after what it
// went back over.
struct BadRegion {
    FileOffset begin = 0;
    FileOffset end = 0;
};
using BadRegionObserver = std::function<void(const BadRegion&)>;

// What one Read gave: bytes stored from the position, then, when fewer than asked for, the bytes
// [position + bytes, gapEnd) given up. gapEnd equals position + bytes at the end of the file, or
// where the policy stopped short of count without giving bytes up (a read from there goes on).
struct ReadOutcome {
    std::size_t bytes = 0;
    FileOffset gapEnd = 0;
};

class ReadPolicy {
  public:
    // size is the file's length when it was opened; the largest offset when it could not be told.
    ReadPolicy(MediumRead read, FileOffset size);

    // Reads up to count bytes at position into buffer, trying and giving up as the policy says.
    ReadOutcome Read(FileOffset position, unsigned char* buffer, std::size_t count);

    // Told when a long bad run begins and again when it has been gone back over.
    void SetObserver(BadRegionObserver observer) { observer_ = std::move(observer); }

    // The bytes given up so far, each counted once, and the offset of the first of them.
    FileOffset UnreadableBytes() const { return unreadableBytes_; }
    FileOffset FirstUnreadableOffset() const;

  private:
    enum class PieceResult { kRead, kFailed, kEnded };

    // Narrows a failed read at from to pieces, or reads the wake of a bad piece in pieces;
    // returns where the readable bytes end: a piece was given up there, or the file ended, or the
    // narrowing span, the wake or limit was reached.
    FileOffset ReadPieces(FileOffset from, FileOffset limit, unsigned char* buffer, bool inWake);
    PieceResult ReadPiece(FileOffset position, FileOffset limit, unsigned char* buffer,
                          std::size_t& got);
    // Skips ahead from the end of a bad run to a readable piece or the end of the file, then goes
    // back over what it skipped.
    void SkipBadRun(FileOffset from);
    void ReturnPass(FileOffset from, FileOffset end, bool readableAtEnd);
    void ProbeSpan(FileOffset from, FileOffset end);
    // The lowest position down to floor from which the bytes up to position read, or the end of
    // the piece below it that failed.
    FileOffset ReadBackward(FileOffset floor, FileOffset position);
    // The first position up to ceiling where a read fails or the file ends.
    FileOffset ReadForward(FileOffset position, FileOffset ceiling);
    // Marks [begin, end) unreadable, counting the bytes not counted before. Returns whether
    // unreadable bytes ended right at begin.
    bool GiveUp(FileOffset begin, FileOffset end);
    void GiveUpToEnd(FileOffset from);
    // The end of the unreadable bytes around position, or position when it is readable.
    FileOffset UnreadableEnd(FileOffset position) const;
    // The first unreadable byte at or after position, or the end of the file.
    FileOffset NextUnreadable(FileOffset position) const;
    unsigned char* Scratch();

    MediumRead read_;
    FileOffset size_;
    bool sizeKnown_;
    // Disjoint runs of unreadable bytes, begin to end, never touching one another.
    std::map<FileOffset, FileOffset> unreadable_;
    FileOffset unreadableBytes_ = 0;
    // The bytes after a bad piece up to here are read piece by piece.
    FileOffset wakeEnd_ = 0;
    BadRegionObserver observer_;
    // The bytes read while going back over a skipped run, allocated only when one is met.
    std::unique_ptr<unsigned char[]> scratch_;
};
