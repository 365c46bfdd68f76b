// How hard the source reader tries for the bytes of a medium that may fail, and what it gives up.
// It works in the phases a disk-rescue tool on a failing card has:
// - the first pass reads large blocks, and narrows a failed read to 4 KiB pieces, each asked for
//   twice before it is given up (a card may fail a read once and give the bytes the next time);
// - in a long bad run it skips ahead, twice as far after each failure; where the skip passes the
//   end of the file, the file's last piece is its last probe;
// - where a read works again, it goes back over the skipped run, reading backward to the first
//   piece that fails twice, over the skip's own probes (each failed one read, and may read now);
// - the rest of the skipped run it probes: 1 MiB apart next to the run's ends, further apart
//   toward its middle (as a disk-rescue tool's skip grows), so that a dead card costs the
//   logarithm of its length; readable bytes found are read outward both ways until a piece fails
//   twice. Thorough, it tries every piece of the run once instead (slower, like ddrescue's
//   scraping).
// The bytes read while going back over a run are not handed on: they are not given up, so the
// first pass reads them again on its way, and the scan searches them like any other bytes.
//
// It promises:
// - A byte is given up only where two reads of its own 4 KiB piece failed (after a larger read
//   over it had failed, or close after a bad piece, where bad sectors cluster): an isolated bad
//   sector costs three failed reads, and bytes that read on a second try are never given up.
// - Or, unless thorough, where it lies between two failed probes of a long bad run, the end of
//   the file's last piece counting as one when that piece failed.
// - Or past the point where the file ended early.
// - Every readable stretch outside long bad runs is read, and so is every readable stretch that
//   ends a long bad run at a readable piece or at the end of the file. Inside one, a readable
//   stretch of L bytes is read when L is 64 MiB or more, or when L is 1 MiB or more and the
//   stretch lies within 2L bytes (give or take a few pieces) of an end of the run or of readable
//   bytes found in it; a shorter stretch further in may lie between two failed probes, and is
//   given up unread with the bytes around it. Thorough, every one is read.
// - What it gives up is settled before the reader is handed the bytes after it, so frames stay in
//   file order.
// - Bytes read again (for a copy of a frame or a chunk of sound) are asked for once; where that
//   read fails, piece by piece, each piece twice, the stop check heard between pieces. Bytes given
//   up before are never asked for again; a piece that fails both times is given up for later
//   reads again too, without counting among the bytes the scan gave up.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

#include "bitstream/source_reader.h"
#include "bitstream/unreadable_map.h"
#include "platform/file_reads.h"

// After a failed read the bytes are read again in pieces of this size, aligned in the file; a
// piece that still fails is unreadable as a whole. A multiple of 4 that divides the block.
inline constexpr std::size_t kReadPieceSize = 4096;
// A failed read is narrowed to pieces over at most this many bytes from where it stopped: the
// most that a medium fails as a whole (a FUSE request). A piece failing past it was not asked for
// yet; it gets a larger read first, as any fresh failure does. So many bytes after a bad piece
// are read piece by piece too.
inline constexpr FileOffset kNarrowSpan = 128 * 1024;
// In a run of unreadable pieces the reads skip ahead twice as far after each failure, up to this.
inline constexpr FileOffset kLongestSkip = 64 * 1024 * 1024;
// The probes of a skipped run lie this far apart next to its ends and next to readable bytes
// found in it; further from them the spacing grows with half the distance, up to kLongestSkip.
inline constexpr FileOffset kProbeSpacing = 1024 * 1024;

// What one Read gave: bytes stored from the position, then, when fewer than asked for, the bytes
// [position + bytes, gapEnd) given up. gapEnd equals position + bytes at the end of the file, or
// where the policy stopped short of count without giving bytes up (a read from there goes on).
struct ReadOutcome {
    std::size_t bytes = 0;
    FileOffset gapEnd = 0;
};

class ReadPolicy {
  public:
    // read is one read of the medium (platform/file_reads.h's ReadAt): up to count bytes at an
    // offset, fewer at the end of the file or at a read error, which failed tells apart. size is
    // the file's length when it was opened; the largest offset when it could not be told.
    ReadPolicy(tarnwick::platform::ReadAtFunction read, FileOffset size);

    // The first pass: reads up to count bytes at position into buffer, trying and giving up as
    // the policy says.
    ReadOutcome Read(FileOffset position, unsigned char* buffer, std::size_t count);

    // Reads exactly count bytes at position into buffer again, bytes read before (the pass does
    // not move): kGivenUp when some are given up, now or before; kStopped when the stop check asked
    // to stop while a failing read was tried again.
    ReadAgainResult ReadAgain(FileOffset position, unsigned char* buffer, std::size_t count);

    // Told when a long bad run begins and again when it has been gone back over.
    void SetObserver(BadRegionObserver observer) { observer_ = std::move(observer); }
    // Asked before each skip and probe in a bad run: true leaves the rest of the run untried
    // (neither read nor counted), so that a stop request is heard on a dead card too.
    void SetStopCheck(std::function<bool()> stopRequested) {
        stopRequested_ = std::move(stopRequested);
    }

    // Thorough: the pass back over a skipped run tries every piece of it once, instead of
    // probes that grow apart toward its middle.
    void SetThorough(bool thorough) { thorough_ = thorough; }

    // The bytes given up so far, each counted once, and the offset of the first of them.
    FileOffset UnreadableBytes() const { return unreadable_.Bytes(); }
    FileOffset FirstUnreadableOffset() const { return unreadable_.First(); }
    // Whether none of the bytes [begin, end) was given up so far.
    bool NoneGivenUp(FileOffset begin, FileOffset end) const {
        return unreadable_.RunEnd(begin) == begin && unreadable_.NextRun(begin) >= end;
    }

  private:
    enum class PieceResult { kRead, kFailed, kEnded };
    // Which bytes a read meets. Fresh bytes get one large read first, narrowed to pieces where
    // it fails; the bytes close after a bad piece are read piece by piece at once.
    enum class Stretch { kFresh, kAfterBadPiece };
    // Where a skip ended: at a piece that read, or at the end of the file.
    enum class SkipEnd { kReadablePiece, kEndOfFile };

    // Reads piece by piece from from: fresh bytes after a failed read, up to kNarrowSpan on;
    // bytes close after a bad piece, up to their end. Returns where the readable bytes end: a
    // piece was given up there, or the file ended, or that end or limit was reached.
    FileOffset ReadPieceByPiece(FileOffset from, FileOffset limit, unsigned char* buffer,
                                Stretch stretch);
    PieceResult ReadPiece(FileOffset position, FileOffset limit, unsigned char* buffer,
                          std::size_t& got);
    // ReadPiece, and once more from where it stopped when it failed.
    PieceResult ReadPieceTwice(FileOffset position, FileOffset limit, unsigned char* buffer,
                               std::size_t& got);
    // The skip: from the end of a bad run to a readable piece or the end of the file; then goes
    // back over what it skipped, reading back from the readable piece and probing the rest.
    void SkipAhead(FileOffset from);
    // Probes [begin, end), whose neighbours failed, and reads the readable bytes it finds.
    void Probe(FileOffset begin, FileOffset end);
    // The piece to probe after settled, in a run that ends at end.
    FileOffset NextProbe(FileOffset settled, FileOffset end) const;
    // The lowest position down to floor from which the bytes up to position read, or the end of
    // the piece below it that failed.
    FileOffset ReadBackward(FileOffset floor, FileOffset position);
    // The first position up to ceiling where a read fails or the file ends.
    FileOffset ReadForward(FileOffset position, FileOffset ceiling);
    // Gives up [begin, end); returns whether unreadable bytes ended right at begin.
    bool GiveUp(FileOffset begin, FileOffset end) { return unreadable_.Add(begin, end); }
    void GiveUpToEnd(FileOffset from);
    unsigned char* Scratch();
    bool StopRequested() const { return stopRequested_ && stopRequested_(); }

    tarnwick::platform::ReadAtFunction read_;
    FileOffset size_;
    bool sizeKnown_;
    UnreadableMap unreadable_;
    // The pieces that failed when read again; the scan had read them.
    UnreadableMap lostAgain_;
    // The bytes after a bad piece up to here are read piece by piece.
    FileOffset afterBadPieceEnd_ = 0;
    BadRegionObserver observer_;
    std::function<bool()> stopRequested_;
    bool thorough_ = false;
    // The bytes read while going back over a skipped run, allocated only when one is met.
    std::unique_ptr<unsigned char[]> scratch_;
};
