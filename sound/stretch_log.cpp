#include "sound/stretch_log.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace {

// Enough of every stretch to tell the format from, within a memory budget that does not grow with
// the take.
constexpr std::size_t kExcerptBytes = 16 * 1024;
constexpr std::size_t kAllExcerptBytes = 256 * 1024;
// Enough of the last stretch to tell whether it is sound at all, and to see where its sound ends
// in zeros that run on past the longest chunk (a card's file made long before it was filled).
constexpr std::size_t kLastExcerptBytes = 4096;
constexpr std::size_t kLastExcerptMostBytes = 1024 * 1024;
// Enough of the first stretch for a timecode sample and the sample frames after it.
constexpr std::size_t kFirstOpeningBytes = 64;

constexpr std::uint32_t kFrameStartWord = 0x00010009;

std::uint32_t BigEndianWord(const unsigned char* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
           static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3];
}

// The atoms a movie's media data is opened or interrupted by, whose whole extent is not sound.
bool IsSkippedAtom(std::string_view type) {
    for (std::string_view skipped : {"ftyp", "wide", "free", "skip", "pnot", "uuid", "moov"}) {
        if (type == skipped) {
            return true;
        }
    }
    return false;
}

// The header of an atom that opens or interrupts the media data, where sound would be.
bool OpensWithAtom(const unsigned char* header) {
    const std::string_view type(reinterpret_cast<const char*>(header + 4), 4);
    return type == "mdat" || IsSkippedAtom(type);
}

}  // namespace

void StretchLog::Add(std::uint64_t start, std::uint64_t end) {
    Log(start, end, false);
}

void StretchLog::AddAfterLastFrame(std::uint64_t start, std::uint64_t end) {
    Log(start, std::min(end, start + kLongestChunk), true);
}

// Most stretches are read twice in all, a few bytes at their start and an excerpt of some: the
// scan's block seldom still holds them.
void StretchLog::Log(std::uint64_t start, std::uint64_t end, bool afterLastFrame) {
    // Frames back to back, or a few bytes between them: nothing is read for them.
    if (end <= start || end - start < kShortestChunk) {
        return;
    }
    Stretch stretch;
    stretch.afterLastFrame = afterLastFrame;
    std::array<unsigned char, kFirstOpeningBytes> opening{};
    const bool first = stretches_.empty();
    std::size_t read = read_(start, opening.data(), first ? opening.size() : 8);
    stretch.start = read >= 8 && OpensWithAtom(opening.data()) ? AfterAtoms(start, end) : start;
    if (end - stretch.start < kShortestChunk || end - stretch.start > kLongestChunk) {
        return;
    }
    stretch.length = static_cast<std::uint32_t>(end - stretch.start);
    if (stretch.start != start) {
        read = read_(stretch.start, opening.data(), first ? opening.size() : 4);
    }
    stretch.frameRemains = read >= 4 && BigEndianWord(opening.data()) == kFrameStartWord;
    if (first) {
        firstOpening_.assign(opening.begin(), opening.begin() + static_cast<std::ptrdiff_t>(read));
    }
    stretch.paddingZeros = static_cast<std::uint16_t>(PaddingZerosBefore(stretch.start, end));
    NoteZeros({end - stretch.paddingZeros, stretch.paddingZeros});
    if (!afterLastFrame && !stretch.frameRemains) {
        longestBeforeAFrame_ =
            std::max(longestBeforeAFrame_, stretch.Length() - stretch.paddingZeros);
    }
    stretches_.push_back(stretch);
    TakeExcerpt(stretch);
}

std::uint64_t StretchLog::AfterAtoms(std::uint64_t start, std::uint64_t end) const {
    std::array<unsigned char, 16> header{};
    while (end - start >= 8 && read_(start, header.data(), 8) == 8) {
        const std::string_view type(reinterpret_cast<const char*>(header.data() + 4), 4);
        std::uint64_t size = BigEndianWord(header.data());
        if (type == "mdat") {
            // The media data's header only: the frames and the sound lie inside it.
            const bool large = size == 1;
            start += large ? 16 : 8;
            continue;
        }
        if (size == 1 && end - start >= 16 && read_(start + 8, header.data() + 8, 8) == 8) {
            size = std::uint64_t{BigEndianWord(header.data() + 8)} << 32 |
                   BigEndianWord(header.data() + 12);
        }
        if (!IsSkippedAtom(type) || size < 8) {
            break;
        }
        // An atom the crash cut short (the movie atom, as it was being written) ends with the
        // bytes.
        start += std::min(size, end - start);
    }
    return std::min(start, end);
}

std::uint32_t StretchLog::PaddingZerosBefore(std::uint64_t start, std::uint64_t end) const {
    if (end % kPaddingBoundary != 0) {
        return 0;
    }
    std::array<unsigned char, kPaddingBoundary - 1> tail;
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(end - start, tail.size()));
    if (read_(end - wanted, tail.data(), wanted) != wanted) {
        return 0;
    }
    std::size_t zeros = 0;
    while (zeros < wanted && tail[wanted - 1 - zeros] == 0) {
        ++zeros;
    }
    return static_cast<std::uint32_t>(zeros);
}

// The first stretch may open with a timecode sample, and the last may be cut short: excerpts come
// from the stretches between. The opening bytes of the stretch after the last frame are kept as
// well: it is sound only where they read as sound.
void StretchLog::TakeExcerpt(const Stretch& stretch) {
    if (stretch.afterLastFrame) {
        TakeLastExcerpt(stretch);
        return;
    }
    if (stretches_.size() == 1 || stretch.frameRemains || excerptBytes_ >= kAllExcerptBytes) {
        return;
    }
    Excerpt excerpt{stretches_.size() - 1, {}};
    excerpt.bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(
        {stretch.Length(), kExcerptBytes, kAllExcerptBytes - excerptBytes_})));
    excerpt.bytes.resize(read_(stretch.start, excerpt.bytes.data(), excerpt.bytes.size()));
    if (!excerpt.bytes.empty()) {
        NoteZeros(stretch.start, excerpt.bytes);
        excerptBytes_ += excerpt.bytes.size();
        excerpts_.push_back(std::move(excerpt));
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
    bytes.resize(read_(stretch.start, bytes.data(), bytes.size()));
    NoteZeros(stretch.start, bytes);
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
