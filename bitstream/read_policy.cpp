#include "bitstream/read_policy.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <utility>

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

ReadPolicy::ReadPolicy(MediumRead read, FileOffset size)
    : read_(std::move(read)),
      size_(size),
      sizeKnown_(size != std::numeric_limits<FileOffset>::max()) {}

FileOffset ReadPolicy::FirstUnreadableOffset() const {
    return unreadable_.empty() ? 0 : unreadable_.begin()->first;
}

ReadOutcome ReadPolicy::Read(FileOffset position, unsigned char* buffer, std::size_t count) {
    const FileOffset gapEnd = UnreadableEnd(position);
    if (gapEnd > position || position >= size_) {
        return {0, gapEnd};
    }
    const FileOffset limit = std::min(NextUnreadable(position), position + count);
    const bool inWake = position < wakeEnd_;
    FileOffset end = position;
    if (!inWake) {
        bool failed = false;
        end += read_(position, buffer, static_cast<std::size_t>(limit - position), failed);
    }
    if (end < limit) {
        end = ReadPieces(end, limit, buffer + (end - position), inWake);
    }
    return {static_cast<std::size_t>(end - position), std::max(UnreadableEnd(end), end)};
}

// After a larger read over these bytes failed, a piece whose own read fails is given up. In the
// wake of a bad piece there is no larger read: bad sectors lie close together on a failing card,
// and a larger read would fail over each of them first. A piece failing there is given up at
// once, unless it lies right after a bad one: that one is asked for twice, and when it fails
// again the two are a bad run, which is skipped rather than read piece by piece.
FileOffset ReadPolicy::ReadPieces(FileOffset from, FileOffset limit, unsigned char* buffer,
                                  bool inWake) {
    FileOffset at = from;
    const FileOffset end =
        std::min(limit, inWake ? wakeEnd_ : AlignDown(from, kPiece) + kNarrowSpan);
    while (at < end) {
        std::size_t got = 0;
        PieceResult result = ReadPiece(at, end, buffer + (at - from), got);
        if (result == PieceResult::kFailed && got == 0 && inWake && UnreadableEnd(at - 1) == at) {
            result = ReadPiece(at, end, buffer + (at - from), got);
        }
        at += got;
        if (result == PieceResult::kRead) {
            continue;
        }
        if (result == PieceResult::kEnded) {
            GiveUpToEnd(at);
            return at;
        }
        const FileOffset pieceEnd = std::min(PieceEnd(at), size_);
        wakeEnd_ = pieceEnd + kNarrowSpan;
        if (GiveUp(at, pieceEnd) && pieceEnd < size_) {
            SkipBadRun(pieceEnd);
            wakeEnd_ = 0;
        }
        return at;
    }
    return at;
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
// the skipped bytes are gone back over at once, before the scan is given any byte after them.
void ReadPolicy::SkipBadRun(FileOffset from) {
    const FileOffset runBegin = std::prev(unreadable_.upper_bound(from - 1))->first;
    if (observer_) {
        observer_({runBegin, 0});
    }
    FileOffset step = 2 * kPiece;
    FileOffset probe = from;
    FileOffset end = size_;
    bool readableAtEnd = false;
    for (;;) {
        probe = AlignDown(probe, kPiece) + step;
        if (probe >= size_) {
            break;
        }
        std::size_t got = 0;
        const PieceResult result = ReadPiece(probe, size_, Scratch(), got);
        if (result == PieceResult::kRead || got > 0) {
            end = probe;
            readableAtEnd = true;
            break;
        }
        if (result == PieceResult::kEnded) {
            GiveUpToEnd(probe);
            end = probe;
            break;
        }
        GiveUp(probe, PieceEnd(probe));
        step = std::min(step * 2, kLongestSkip);
    }
    ReturnPass(from, end, readableAtEnd);
    if (observer_) {
        observer_({runBegin, end});
    }
}

// Reads back from the first good read after the skip until a piece fails, then probes the rest.
void ReadPolicy::ReturnPass(FileOffset from, FileOffset end, bool readableAtEnd) {
    const FileOffset unknownEnd = readableAtEnd ? ReadBackward(from, end) : end;
    ProbeSpan(from, unknownEnd);
}

// One piece read in every kProbeSpacing bytes: a probe that fails gives up the bytes since the
// last settled one (too few for a readable stretch of that length); one that works is widened
// both ways until reads fail.
void ReadPolicy::ProbeSpan(FileOffset from, FileOffset end) {
    FileOffset settled = from;
    while (settled < end) {
        settled = UnreadableEnd(settled);
        const FileOffset stop = std::min(NextUnreadable(settled), end);
        const FileOffset probe = AlignDown(settled + kProbeSpacing - kPiece, kPiece);
        if (settled >= stop || probe + kPiece > stop) {
            GiveUp(settled, stop);
            settled = stop;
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
        const FileOffset low = ReadBackward(settled, probe);
        GiveUp(settled, low);
        settled = ReadForward(probe, end);
    }
}

FileOffset ReadPolicy::ReadBackward(FileOffset floor, FileOffset position) {
    const auto below = unreadable_.lower_bound(position);
    if (below != unreadable_.begin()) {
        floor = std::max(floor, std::min(std::prev(below)->second, position));
    }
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
            if (ReadPiece(piece, position, Scratch(), got) != PieceResult::kRead) {
                GiveUp(piece, position);
                return piece;
            }
            position = piece;
        }
    }
    return position;
}

FileOffset ReadPolicy::ReadForward(FileOffset position, FileOffset ceiling) {
    ceiling = std::min(ceiling, NextUnreadable(position));
    while (position < ceiling) {
        const FileOffset chunkEnd = std::min(ceiling, position + kBlock);
        bool failed = false;
        position +=
            read_(position, Scratch(), static_cast<std::size_t>(chunkEnd - position), failed);
        while (position < chunkEnd) {
            std::size_t got = 0;
            const PieceResult result = ReadPiece(position, chunkEnd, Scratch(), got);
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

bool ReadPolicy::GiveUp(FileOffset begin, FileOffset end) {
    end = std::min(end, size_);
    if (begin >= end) {
        return false;
    }
    auto it = unreadable_.upper_bound(begin);
    if (it != unreadable_.begin() && std::prev(it)->second >= begin) {
        --it;
    }
    const bool afterUnreadable = it != unreadable_.end() && it->first < begin;
    FileOffset merged = begin;
    FileOffset mergedEnd = end;
    FileOffset counted = 0;
    while (it != unreadable_.end() && it->first <= end) {
        const FileOffset overlapBegin = std::max(it->first, begin);
        const FileOffset overlapEnd = std::min(it->second, end);
        counted += overlapEnd > overlapBegin ? overlapEnd - overlapBegin : 0;
        merged = std::min(merged, it->first);
        mergedEnd = std::max(mergedEnd, it->second);
        it = unreadable_.erase(it);
    }
    unreadable_[merged] = mergedEnd;
    unreadableBytes_ += (end - begin) - counted;
    return afterUnreadable;
}

// A file cut while it was scanned, or a medium that ends its reads early: the bytes the file had
// when it was opened but no longer gives are not read, like unreadable ones.
void ReadPolicy::GiveUpToEnd(FileOffset from) {
    if (sizeKnown_) {
        GiveUp(from, size_);
    }
}

FileOffset ReadPolicy::UnreadableEnd(FileOffset position) const {
    const auto after = unreadable_.upper_bound(position);
    if (after == unreadable_.begin()) {
        return position;
    }
    return std::max(std::prev(after)->second, position);
}

FileOffset ReadPolicy::NextUnreadable(FileOffset position) const {
    const auto after = unreadable_.upper_bound(position);
    return after == unreadable_.end() ? size_ : std::min(after->first, size_);
}

unsigned char* ReadPolicy::Scratch() {
    if (!scratch_) {
        scratch_ = std::make_unique<unsigned char[]>(kReadBlockSize);
    }
    return scratch_.get();
}
