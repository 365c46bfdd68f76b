#include "bitstream/read_policy.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

namespace {

constexpr FileOffset kPiece = kReadPieceSize;
constexpr FileOffset kBlock = kReadBlockSize;
static_assert(kReadBlockSize % kReadPieceSize == 0 && kProbeSpacing > kReadPieceSize &&
              kNarrowSpan % kReadPieceSize == 0);

FileOffset AlignDown(FileOffset offset, FileOffset step) {
    return offset - offset % step;
}

FileOffset PieceEnd(FileOffset position) {
    return AlignDown(position, kPiece) + kPiece;
}

}  // namespace

ReadPolicy::ReadPolicy(tarnwick::platform::ReadAtFunction read, FileOffset size)
    : read_(std::move(read)),
      size_(size),
      sizeKnown_(size != std::numeric_limits<FileOffset>::max()),
      unreadable_(size),
      lostAgain_(size) {}

ReadOutcome ReadPolicy::Read(FileOffset position, unsigned char* buffer, std::size_t count) {
    const FileOffset gapEnd = unreadable_.RunEnd(position);
    if (gapEnd > position || position >= size_) {
        return {0, gapEnd};
    }
    const FileOffset limit = std::min(unreadable_.NextRun(position), position + count);
    const Stretch stretch =
        position < afterBadPieceEnd_ ? Stretch::kAfterBadPiece : Stretch::kFresh;
    FileOffset end = position;
    if (stretch == Stretch::kFresh) {
        bool failed = false;
        end += read_(position, buffer, static_cast<std::size_t>(limit - position), failed);
    }
    if (end < limit) {
        end = ReadPieceByPiece(end, limit, buffer + (end - position), stretch);
    }
    return {static_cast<std::size_t>(end - position), std::max(unreadable_.RunEnd(end), end)};
}

// A card that gave these bytes a moment ago may fail them now: one failed read costs nothing, and
// a piece is given up only when it fails twice. A card that fails slowly makes that many slow
// reads, so the user's stop is heard between them.
ReadAgainResult ReadPolicy::ReadAgain(FileOffset position, unsigned char* buffer,
                                      std::size_t count) {
    const FileOffset end = position + count;
    for (const UnreadableMap* given : {&unreadable_, &lostAgain_}) {
        if (given->RunEnd(position) > position || given->NextRun(position) < end) {
            return ReadAgainResult::kGivenUp;
        }
    }
    bool failed = false;
    std::size_t got = 0;
    for (std::size_t part = 1; got < count && part > 0 && !failed;) {
        part = read_(position + got, buffer + got, count - got, failed);
        got += part;
    }
    for (FileOffset at = position + got; at < end;) {
        if (StopRequested()) {
            return ReadAgainResult::kStopped;
        }
        unsigned char* into = buffer + (at - position);
        std::size_t piece = 0;
        if (ReadPieceTwice(at, end, into, piece) != PieceResult::kRead) {
            lostAgain_.Add(at, std::min(PieceEnd(at), size_));
            return ReadAgainResult::kGivenUp;
        }
        at += piece;
    }
    return ReadAgainResult::kRead;
}

// A piece is read on its own after a larger read over it failed, and close after a bad piece,
// where there is no larger read: bad sectors lie close together on a failing card, and a larger
// read would fail over each of them first. Two failed pieces in a row are a bad run, which is
// skipped rather than read piece by piece.
FileOffset ReadPolicy::ReadPieceByPiece(FileOffset from, FileOffset limit, unsigned char* buffer,
                                        Stretch stretch) {
    FileOffset at = from;
    const FileOffset end =
        std::min(limit, stretch == Stretch::kAfterBadPiece ? afterBadPieceEnd_
                                                           : AlignDown(from, kPiece) + kNarrowSpan);
    while (at < end) {
        std::size_t got = 0;
        const PieceResult result = ReadPieceTwice(at, end, buffer + (at - from), got);
        at += got;
        if (result == PieceResult::kRead) {
            continue;
        }
        if (result == PieceResult::kEnded) {
            GiveUpToEnd(at);
            return at;
        }
        const FileOffset pieceEnd = std::min(PieceEnd(at), size_);
        afterBadPieceEnd_ = pieceEnd + kNarrowSpan;
        if (GiveUp(at, pieceEnd) && pieceEnd < size_) {
            SkipAhead(pieceEnd);
            afterBadPieceEnd_ = 0;
        }
        return at;
    }
    return at;
}

// A card may fail a read once and give the same bytes the next time (a FUSE card's request, a
// sector that needed the drive's retries): one failed read of a piece costs nothing.
ReadPolicy::PieceResult ReadPolicy::ReadPieceTwice(FileOffset position, FileOffset limit,
                                                   unsigned char* buffer, std::size_t& got) {
    PieceResult result = ReadPiece(position, limit, buffer, got);
    if (result == PieceResult::kFailed) {
        std::size_t more = 0;
        result = ReadPiece(position + got, limit, buffer + got, more);
        got += more;
    }
    return result;
}

ReadPolicy::PieceResult ReadPolicy::ReadPiece(FileOffset position, FileOffset limit,
                                              unsigned char* buffer, std::size_t& got) {
    const FileOffset end = std::min({PieceEnd(position), limit, size_});
    const auto wanted = static_cast<std::size_t>(end - position);
    got = 0;
    bool failed = false;
    // A medium may give a piece in parts; only no bytes at all is the end of the file.
    while (got < wanted) {
        const std::size_t part = read_(position + got, buffer + got, wanted - got, failed);
        got += part;
        if (failed || part == 0) {
            break;
        }
    }
    if (got == wanted) {
        return PieceResult::kRead;
    }
    return failed ? PieceResult::kFailed : PieceResult::kEnded;
}

// Disk-rescue tools do the same on a failing card: in a bad run the reads skip ahead, twice as
// far each time, so that a card failing everywhere ends in bounded time. Where a read works again
// the skipped bytes are gone back over at once, before the reader is given any byte after them:
// read back from there until a piece fails twice, then the rest probed. The skip's failed reads
// count as probes, but the reads back go over them: a piece that failed once may read now. A run
// that reaches the end of the file is probed at the file's last piece too, so that a readable
// tail is read back like the bytes after any skip.
void ReadPolicy::SkipAhead(FileOffset from) {
    const FileOffset runBegin = unreadable_.RunBegin(from - 1);
    if (observer_) {
        observer_({runBegin, 0});
    }
    const FileOffset lastPiece = AlignDown(size_ - 1, kPiece);
    std::vector<FileOffset> failedProbes;
    const auto giveUpProbesBelow = [this, &failedProbes](FileOffset end) {
        for (const FileOffset probe : failedProbes) {
            if (probe < end) {
                GiveUp(probe, PieceEnd(probe));
            }
        }
    };
    FileOffset step = 2 * kPiece;
    FileOffset probe = from;
    FileOffset end = size_;
    SkipEnd skipEnd = SkipEnd::kEndOfFile;
    for (;;) {
        if (StopRequested()) {
            giveUpProbesBelow(size_);
            return;
        }
        const FileOffset untried = failedProbes.empty() ? from : PieceEnd(failedProbes.back());
        probe = AlignDown(probe, kPiece) + step;
        if (probe >= size_) {
            if (!sizeKnown_ || lastPiece < untried) {
                break;
            }
            probe = lastPiece;
        }
        std::size_t got = 0;
        const PieceResult result = ReadPiece(probe, size_, Scratch(), got);
        if (result == PieceResult::kRead || got > 0) {
            end = probe;
            skipEnd = SkipEnd::kReadablePiece;
            break;
        }
        if (result == PieceResult::kEnded) {
            GiveUpToEnd(probe);
            end = probe;
            break;
        }
        failedProbes.push_back(probe);
        if (probe == lastPiece) {
            break;
        }
        step = std::min(step * 2, kLongestSkip);
    }
    const FileOffset unknownEnd =
        skipEnd == SkipEnd::kReadablePiece ? ReadBackward(from, end) : end;
    giveUpProbesBelow(unknownEnd);
    Probe(from, unknownEnd);
    if (observer_) {
        observer_({runBegin, end});
    }
}

// Readable bytes lie close to readable bytes: next to the run's ends, and to an island found in
// it, the probes lie kProbeSpacing apart; further in, half as far apart as they are from the
// nearer end, up to kLongestSkip, so that a dead card of gigabytes costs a few dozen failed
// reads, and an island half as long as its distance from the run's ends is still met. The
// pieces the skip gave up count as probes. A probe that fails gives up the bytes since the last
// settled one; one that works is widened both ways until reads fail, and the bytes before it are
// a run of their own, probed the same way.
void ReadPolicy::Probe(FileOffset begin, FileOffset end) {
    FileOffset settled = begin;
    while (settled < end && !StopRequested()) {
        settled = unreadable_.RunEnd(settled);
        if (settled >= end) {
            return;
        }
        const FileOffset probe = NextProbe(settled, end);
        const FileOffset given = std::min(unreadable_.NextRun(settled), end);
        if (given < probe + kPiece) {
            GiveUp(settled, given);
            settled = given;
            continue;
        }
        std::size_t got = 0;
        const PieceResult result = ReadPiece(probe, probe + kPiece, Scratch(), got);
        if (got == 0 && result == PieceResult::kFailed) {
            GiveUp(settled, probe + kPiece);
            settled = probe + kPiece;
            continue;
        }
        if (got == 0 && result == PieceResult::kEnded) {
            GiveUp(settled, probe);
            GiveUpToEnd(probe);
            return;
        }
        Probe(settled, ReadBackward(settled, probe));
        settled = ReadForward(probe, end);
    }
}

// Thorough, every piece is a probe. Else the distance to the nearer end decides: the bytes given
// up right before settled, merged into one run, begin where readable bytes end (the bad run's
// begin, or the end of an island found in it); end is where the run ends.
FileOffset ReadPolicy::NextProbe(FileOffset settled, FileOffset end) const {
    if (thorough_) {
        return settled;
    }
    const bool afterBadBytes = settled > 0 && unreadable_.RunEnd(settled - 1) >= settled;
    const FileOffset edge = afterBadBytes ? unreadable_.RunBegin(settled - 1) : settled;
    // Half the distance from the edge, and a third of that to the end (the probe then lies twice
    // its spacing from it); in whole pieces, so that a probe meets the skip's on the same steps.
    const FileOffset nearer = std::min((settled - edge) / 2, (end - settled) / 3);
    const FileOffset spacing =
        std::clamp(AlignDown(nearer + kPiece - 1, kPiece), kProbeSpacing, kLongestSkip);
    return AlignDown(settled + spacing - kPiece, kPiece);
}

FileOffset ReadPolicy::ReadBackward(FileOffset floor, FileOffset position) {
    floor = std::max(floor, unreadable_.EndBefore(position));
    while (position > floor) {
        const FileOffset chunk = std::max(floor, position > kBlock ? position - kBlock : 0);
        bool failed = false;
        const auto wanted = static_cast<std::size_t>(position - chunk);
        if (read_(chunk, Scratch(), wanted, failed) == wanted) {
            position = chunk;
            continue;
        }
        while (position > chunk) {
            const FileOffset piece = std::max(chunk, AlignDown(position - 1, kPiece));
            std::size_t got = 0;
            if (ReadPieceTwice(piece, position, Scratch(), got) != PieceResult::kRead) {
                GiveUp(piece, position);
                return piece;
            }
            position = piece;
        }
    }
    return position;
}

FileOffset ReadPolicy::ReadForward(FileOffset position, FileOffset ceiling) {
    ceiling = std::min(ceiling, unreadable_.NextRun(position));
    while (position < ceiling) {
        const FileOffset chunkEnd = std::min(ceiling, position + kBlock);
        bool failed = false;
        position +=
            read_(position, Scratch(), static_cast<std::size_t>(chunkEnd - position), failed);
        while (position < chunkEnd) {
            std::size_t got = 0;
            const PieceResult result = ReadPieceTwice(position, chunkEnd, Scratch(), got);
            position += got;
            if (result == PieceResult::kEnded) {
                GiveUpToEnd(position);
                return sizeKnown_ ? std::max(position, size_) : position;
            }
            if (result == PieceResult::kFailed) {
                const FileOffset pieceEnd = std::min(PieceEnd(position), size_);
                GiveUp(position, pieceEnd);
                return pieceEnd;
            }
        }
    }
    return position;
}

// A file cut while it was scanned, or a medium that ends its reads early: the bytes the file had
// when it was opened but no longer gives are not read, like unreadable ones.
void ReadPolicy::GiveUpToEnd(FileOffset from) {
    if (sizeKnown_) {
        GiveUp(from, size_);
    }
}

unsigned char* ReadPolicy::Scratch() {
    if (!scratch_) {
        scratch_ = std::make_unique<unsigned char[]>(kReadBlockSize);
    }
    return scratch_.get();
}
