#include "sound/stretch_log.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "atoms/atom_reader.h"
#include "bitstream/frame_search.h"

using namespace tarnwick::atoms;

namespace {

// Enough of every stretch to tell the format from (a chunk per frame whole), within a memory
// budget that does not grow with the take.
constexpr std::size_t kExcerptBytes = 64 * 1024;
constexpr std::size_t kAllExcerptBytes = 256 * 1024;
// Enough of the last stretch to tell whether it is sound at all, and to see where its sound ends
// in zeros that run on past the longest chunk (a card's file made long before it was filled).
constexpr std::size_t kLastExcerptBytes = 4096;
constexpr std::size_t kLastExcerptMostBytes = 1024 * 1024;
// Enough of the first stretch for a timecode sample and the sample frames after it.
constexpr std::size_t kFirstOpeningBytes = 64;

// The atoms a movie's media data is opened or interrupted by, whose whole extent is not sound.
bool IsSkippedAtom(AtomType type) {
    for (const AtomType skipped : {kFileTypeAtom, kWideAtom, kFreeAtom, kSkipAtom, kPreviewAtom,
                                   kExtendedTypeAtom, kMovieAtom}) {
        if (type == skipped) {
            return true;
        }
    }
    return false;
}

// The header of an atom that opens or interrupts the media data, where sound would be.
bool OpensWithAtom(const unsigned char* header) {
    const AtomType type = TypeCode(static_cast<char>(header[4]), static_cast<char>(header[5]),
                                   static_cast<char>(header[6]), static_cast<char>(header[7]));
    return type == kMediaDataAtom || IsSkippedAtom(type);
}

// Whether bytes open with a frame's start word: the remains of a frame, not sound.
bool OpensWithStartWord(const unsigned char* bytes) {
    return std::memcmp(bytes, &kStartWord, sizeof kStartWord) == 0;
}

}  // namespace

void StretchLog::Add(std::uint64_t start, std::uint64_t end, std::uint32_t frame) {
    Log(start, end, end, frame, false);
}

void StretchLog::AddAfterLastFrame(std::uint64_t start, std::uint64_t end, std::uint32_t frames) {
    Log(start, std::min(end, start + kLongestChunk), end, frames, true);
}

// Most stretches are read twice in all, a few bytes at their start and an excerpt of some: the
// scan's block seldom still holds them.
void StretchLog::Log(std::uint64_t start, std::uint64_t end, std::uint64_t wholeEnd,
                     std::uint32_t frame, bool afterLastFrame) {
    // Frames back to back, or a few bytes between them: nothing is read for them.
    if (end <= start || end - start < kShortestChunk || end > kLastStretchEnd) {
        return;
    }
    Stretch stretch;
    stretch.afterLastFrame = afterLastFrame;
    stretch.unreadable = noneGivenUp_ && !noneGivenUp_(start, wholeEnd);
    stretch.frame = frame;
    std::array<unsigned char, kFirstOpeningBytes> opening{};
    const bool first = stretches_.empty();
    if (first && end - start > kLongestChunk && !afterLastFrame) {
        // Before the first frame, a hole or reserved space may be any length: the sound's first
        // chunk lies at its end.
        start = end - kLongestChunk;
    }
    std::size_t read = read_(start, opening.data(), first ? opening.size() : 8);
    stretch.start = read >= 8 && OpensWithAtom(opening.data()) ? AfterAtoms(start, end) : start;
    if (end - stretch.start < kShortestChunk || end - stretch.start > kLongestChunk) {
        return;
    }
    stretch.length = static_cast<std::uint32_t>(end - stretch.start);
    if (stretch.start != start) {
        read = read_(stretch.start, opening.data(), first ? opening.size() : 4);
    }
    stretch.frameRemains = read >= sizeof kStartWord && OpensWithStartWord(opening.data());
    if (first) {
        firstOpening_.assign(opening.begin(), opening.begin() + static_cast<std::ptrdiff_t>(read));
        firstLeadingZeros_ = LeadingZeros(stretch.Start(), end);
        NoteZeros({stretch.Start(), firstLeadingZeros_});
    }
    stretch.paddingZeros = static_cast<std::uint16_t>(PaddingZerosBefore(stretch.start, end));
    NoteZeros({end - stretch.paddingZeros, static_cast<std::uint64_t>(stretch.paddingZeros)});
    if (!afterLastFrame && !stretch.frameRemains) {
        longestBeforeAFrame_ =
            std::max(longestBeforeAFrame_, stretch.Length() - stretch.paddingZeros);
    }
    stretches_.push_back(stretch);
    TakeExcerpt(stretch);
}

std::uint64_t StretchLog::AfterAtoms(std::uint64_t start, std::uint64_t end) const {
    const AtomReader atoms([this](std::uint64_t offset, char* bytes, std::size_t count) {
        return read_(offset, reinterpret_cast<unsigned char*>(bytes), count) == count;
    });
    while (const std::optional<AtomExtent> atom = atoms.ReadHeader(start, end)) {
        if (atom->type == kMediaDataAtom) {
            // The media data's header only: the frames and the sound lie inside it.
            start = atom->bodyStart;
            continue;
        }
        // An atom the crash cut short (the movie atom, as it was being written) ends with the
        // bytes; one that runs to the end of the file, or whose size is no size, says nothing of
        // where the sound goes on.
        const bool passed = atom->fit == AtomFit::Whole || atom->fit == AtomFit::CutShort;
        if (!IsSkippedAtom(atom->type) || !passed) {
            break;
        }
        start = atom->end;
    }
    return std::min(start, end);
}

std::uint64_t StretchLog::LeadingZeros(std::uint64_t start, std::uint64_t end) const {
    std::vector<unsigned char> block(kExcerptBytes);
    for (std::uint64_t at = start; at < end;) {
        const auto wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(end - at, block.size()));
        const std::size_t read = read_(at, block.data(), wanted);
        const auto nonZero =
            std::find_if(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(read),
                         [](unsigned char b) { return b != 0; });
        at += static_cast<std::uint64_t>(nonZero - block.begin());
        if (read != wanted || nonZero != block.begin() + static_cast<std::ptrdiff_t>(read)) {
            return at - start;
        }
    }
    return end - start;
}

// Zeros up to a padding boundary, read back from the end 4 KiB's worth less one at a time: where
// those are zeros throughout and the stretch ends on a larger boundary, on up to that one's worth.
std::uint32_t StretchLog::PaddingZerosBefore(std::uint64_t start, std::uint64_t end) const {
    std::uint32_t boundary = kPaddingBoundary;
    if (end % boundary != 0) {
        return 0;
    }
    while (boundary < kLargestPaddingBoundary && end % (2 * boundary) == 0) {
        boundary *= 2;
    }
    const auto most = static_cast<std::size_t>(std::min<std::uint64_t>(end - start, boundary - 1));
    std::array<unsigned char, kPaddingBoundary - 1> piece;
    std::size_t zeros = 0;
    while (zeros < most) {
        const std::size_t wanted = std::min(piece.size(), most - zeros);
        if (read_(end - zeros - wanted, piece.data(), wanted) != wanted) {
            break;
        }
        std::size_t more = 0;
        while (more < wanted && piece[wanted - 1 - more] == 0) {
            ++more;
        }
        zeros += more;
        if (more < wanted) {
            break;
        }
    }
    return static_cast<std::uint32_t>(zeros);
}

// The first stretch may open with a timecode sample, and the last may be cut short: excerpts come
// from the stretches between, in pairs that follow each other over the whole take. The opening
// bytes of the stretch after the last frame are kept as well: it is sound only where they read as
// sound.
void StretchLog::TakeExcerpt(const Stretch& stretch) {
    if (stretch.afterLastFrame) {
        TakeLastExcerpt(stretch);
        return;
    }
    const std::size_t index = stretches_.size() - 1;
    if (index == 0 || stretch.frameRemains || stretch.unreadable || index % excerptStep_ > 1) {
        return;
    }
    Excerpt excerpt{index, {}, stretch.Length() <= kExcerptBytes};
    excerpt.bytes.resize(
        static_cast<std::size_t>(std::min<std::uint64_t>(stretch.Length(), kExcerptBytes)));
    const std::size_t read = read_(stretch.Start(), excerpt.bytes.data(), excerpt.bytes.size());
    excerpt.whole &= read == excerpt.bytes.size();
    excerpt.bytes.resize(read);
    if (!excerpt.bytes.empty()) {
        NoteZeros(stretch.Start(), excerpt.bytes);
        excerptBytes_ += excerpt.bytes.size();
        excerpts_.push_back(std::move(excerpt));
        ThinExcerpts();
    }
}

void StretchLog::ThinExcerpts() {
    while (excerptBytes_ > kAllExcerptBytes) {
        excerptStep_ = excerptStep_ == 1 ? 4 : 2 * excerptStep_;
        std::erase_if(excerpts_, [&](const Excerpt& excerpt) {
            const bool dropped = excerpt.stretch % excerptStep_ > 1;
            excerptBytes_ -= dropped ? excerpt.bytes.size() : 0;
            return dropped;
        });
    }
}

// The sound after the last frame ends where zeros begin that run to the stretch's end, or on past
// the longest chunk: the file's own zeros, not silence.
void StretchLog::TakeLastExcerpt(const Stretch& stretch) {
    const std::uint64_t wanted = std::min<std::uint64_t>(
        {stretch.Length(),
         std::max<std::uint64_t>(kLastExcerptBytes, longestBeforeAFrame_ + kPaddingBoundary),
         kLastExcerptMostBytes});
    std::vector<unsigned char>& bytes = lastExcerpt_.bytes;
    lastExcerpt_.stretch = stretches_.size() - 1;
    bytes.resize(static_cast<std::size_t>(wanted));
    bytes.resize(read_(stretch.Start(), bytes.data(), bytes.size()));
    NoteZeros(stretch.Start(), bytes);
    lastSoundBytes_ = stretch.Length();
    if (bytes.size() == stretch.Length() || bytes.size() > longestBeforeAFrame_) {
        const auto lastByte =
            std::find_if(bytes.rbegin(), bytes.rend(), [](unsigned char b) { return b != 0; });
        lastSoundBytes_ = static_cast<std::uint64_t>(bytes.rend() - lastByte);
    }
    bytes.resize(static_cast<std::size_t>(
        std::min<std::uint64_t>({bytes.size(), kLastExcerptBytes, lastSoundBytes_})));
}

// Digital silence in the sound read for an excerpt is zeros as good as padding.
void StretchLog::NoteZeros(std::uint64_t position, const std::vector<unsigned char>& bytes) {
    auto at = bytes.begin();
    while (at != bytes.end()) {
        const auto zeros = std::find(at, bytes.end(), 0);
        at = std::find_if(zeros, bytes.end(), [](unsigned char b) { return b != 0; });
        NoteZeros({position + static_cast<std::uint64_t>(zeros - bytes.begin()),
                   static_cast<std::uint64_t>(at - zeros)});
    }
}

void StretchLog::NoteZeros(const ZeroRun& run) {
    if (run.length > longestZeros_.length) {
        longestZeros_ = run;
    }
}
