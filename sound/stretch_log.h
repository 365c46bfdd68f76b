// The bytes between frames, as the scan leaves them: before the first frame, between two frames,
// after the last. A camera writes its sound there, in chunks of whole sample frames, with now and
// then an atom's header, a 4-byte timecode sample or zero padding beside them.
//
// The log keeps little of each stretch (its extent, the frame it lies before and what its edges
// hold) and excerpts of sound spread over the take for telling its format; it reads a stretch's
// bytes as it is added, never again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// Where frames that pad their start to a boundary put it: zeros up to the next multiple.
inline constexpr std::uint32_t kPaddingBoundary = 4096;

// Stretches shorter than a chunk of the least sound a camera writes for one frame, or longer than
// any chunk, hold no sound: they are not logged.
inline constexpr std::uint64_t kShortestChunk = 256;
inline constexpr std::uint64_t kLongestChunk = 16 * 1024 * 1024;

// Frames may pad their start to a larger boundary, up to this one: 64 KiB less one of zeros.
inline constexpr std::uint32_t kLargestPaddingBoundary = 65536;

// Where a stretch may end: its start is kept in 45 bits (32 TiB). Bytes beyond are not logged.
inline constexpr std::uint64_t kLastStretchEnd = std::uint64_t{1} << 45;

// One stretch, in 16 bytes: a take may have millions.
struct Stretch {
    std::uint64_t start : 45 = 0;  // the first byte after the atom headers that open it
    // The zero bytes it ends with, when it ends on a padding boundary (at most one boundary's
    // worth less one): padding in front of the next frame, or silence.
    std::uint64_t paddingZeros : 16 = 0;
    // It opens with a frame's start word: the remains of a frame cut short, not sound.
    std::uint64_t frameRemains : 1 = false;
    // It follows the last frame: the sound may run on there, or be cut short, or not be sound.
    std::uint64_t afterLastFrame : 1 = false;
    // The scan gave up bytes of it: what it holds tells nothing of the sound's format or rate.
    std::uint64_t unreadable : 1 = false;
    std::uint32_t length = 0;
    // The frames found before it: it lies in front of the frame of that number (counting from 0),
    // or after the last one. How the stretches follow the frames is the sound's cadence.
    std::uint32_t frame = 0;

    std::uint64_t Start() const { return start; }
    std::uint64_t Length() const { return length; }
    std::uint64_t End() const { return start + length; }
};
static_assert(sizeof(Stretch) == 16);

// A run of zero bytes the scan read in the source: silence in any format, for as many sample
// frames as it holds, wherever sound is lost.
struct ZeroRun {
    std::uint64_t start = 0;
    std::uint64_t length = 0;
};

// Bytes of sound from the start of one stretch, for telling the format apart: the whole stretch
// where it is short enough, so that where its sound ends can be held against where the next
// stretch's begins.
struct Excerpt {
    std::size_t stretch = 0;
    std::vector<unsigned char> bytes;
    bool whole = false;
};

class StretchLog {
  public:
    // Copies up to count bytes at position into buffer; fewer where the file ends or a byte
    // cannot be read.
    using ReadAt = std::function<std::size_t(std::uint64_t position, unsigned char* buffer,
                                             std::size_t count)>;

    // Whether the scan gave up none of the bytes [start, end).
    using NoneGivenUp = std::function<bool(std::uint64_t start, std::uint64_t end)>;

    explicit StretchLog(ReadAt read, NoneGivenUp noneGivenUp = nullptr)
        : read_(std::move(read)), noneGivenUp_(std::move(noneGivenUp)) {}

    // Logs the bytes [start, end) that lie before the frame numbered frame (the frames found before
    // it), unreadable where the scan gave up any of them (asked only of the stretches logged);
    // nothing when there are none.
    void Add(std::uint64_t start, std::uint64_t end, std::uint32_t frame);
    // Logs the bytes [start, end) after the last of frames frames, up to the end of the file: of a
    // longer stretch, as much as the longest chunk (what lies beyond holds no sound of the
    // pictures).
    void AddAfterLastFrame(std::uint64_t start, std::uint64_t end, std::uint32_t frames);

    const std::vector<Stretch>& Stretches() const { return stretches_; }
    // Reads again, as ReadAt does: for the few stretches whose sound must be looked at closer.
    std::size_t Read(std::uint64_t position, unsigned char* buffer, std::size_t count) const {
        return read_(position, buffer, count);
    }
    // Excerpts of stretches from the whole take, in pairs of stretches that follow each other,
    // spread evenly over it; in file order.
    const std::vector<Excerpt>& Excerpts() const { return excerpts_; }
    // The opening bytes of the first stretch: where a timecode sample may lie.
    const std::vector<unsigned char>& FirstOpening() const { return firstOpening_; }
    // The zero bytes the first stretch opens with: space a camera reserves before the sound, or a
    // hole, where it is longer than a chunk.
    std::uint64_t FirstLeadingZeros() const { return firstLeadingZeros_; }
    // Whether the stretch at index is the first and zeros throughout: padding before the first
    // frame, or space reserved, unless it is as long as a chunk of silence.
    bool ZerosBeforeTheFirstFrame(std::size_t index) const {
        return index == 0 && !stretches_.empty() &&
               firstLeadingZeros_ >= stretches_.front().Length();
    }
    // The opening bytes of the stretch after the last frame, when one was added, and how many of
    // its bytes may be sound: those before zeros that run to its end or past the longest chunk.
    const Excerpt& LastExcerpt() const { return lastExcerpt_; }
    std::uint64_t LastSoundBytes() const { return lastSoundBytes_; }
    // The longest run of zero bytes among those read: padding, or silence in the sound.
    const ZeroRun& LongestZeros() const { return longestZeros_; }
    // The most that a stretch before a frame holds, padding left out: the take's longest chunk
    // with what may open it. The sound after the last frame is at most as long: beyond it lie
    // the file's zeros or remains.
    std::uint64_t LongestBeforeAFrame() const { return longestBeforeAFrame_; }

  private:
    // Logs [start, end) of the stretch [start, wholeEnd): it is unreadable where the scan gave up
    // any byte of the whole.
    void Log(std::uint64_t start, std::uint64_t end, std::uint64_t wholeEnd, std::uint32_t frame,
             bool afterLastFrame);
    // The first byte after the atom headers (a file type, a free atom, the media data's header)
    // that open the bytes [start, end).
    std::uint64_t AfterAtoms(std::uint64_t start, std::uint64_t end) const;
    std::uint32_t PaddingZerosBefore(std::uint64_t start, std::uint64_t end) const;
    std::uint64_t LeadingZeros(std::uint64_t start, std::uint64_t end) const;
    void TakeExcerpt(const Stretch& stretch);
    // Keeps every other pair of excerpts, where they have grown past their budget.
    void ThinExcerpts();
    void TakeLastExcerpt(const Stretch& stretch);
    void NoteZeros(std::uint64_t position, const std::vector<unsigned char>& bytes);
    void NoteZeros(const ZeroRun& run);

    ReadAt read_;
    NoneGivenUp noneGivenUp_;  // nothing: every byte was read
    std::vector<Stretch> stretches_;
    std::vector<Excerpt> excerpts_;
    std::size_t excerptBytes_ = 0;
    // Excerpts are taken of the stretches whose number less 0 or 1 is a multiple of this.
    std::size_t excerptStep_ = 1;
    Excerpt lastExcerpt_;
    std::vector<unsigned char> firstOpening_;
    std::uint64_t firstLeadingZeros_ = 0;
    ZeroRun longestZeros_;
    std::uint64_t longestBeforeAFrame_ = 0;
    std::uint64_t lastSoundBytes_ = 0;
};
