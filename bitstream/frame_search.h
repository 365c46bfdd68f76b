// The search for complete Vellix frames in bytes held in memory, fed block by block by the frame
// scanner (frame_scanner.h). A frame may start at any byte offset (sound chunks between frames
// are whole sample frames); inside it, the words stay on 4-byte steps from its start word.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "bitstream/frame_header.h"

// A 4-byte word as it lies in memory, compared byte for byte in file order whatever the
// machine's byte order.
using RawWord = std::uint32_t;

constexpr RawWord WordFromBytes(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2,
                                std::uint8_t b3) {
    return std::bit_cast<RawWord>(std::array<std::uint8_t, 4>{b0, b1, b2, b3});
}

// Tag 1, value 9: the first word of a frame.
inline constexpr RawWord kStartWord = WordFromBytes(0x00, 0x01, 0x00, 0x09);
// Tag 4, value 0x0C0C, then tag 24, value 0: the two words that end a frame.
inline constexpr RawWord kFirstEndWord = WordFromBytes(0x00, 0x04, 0x0C, 0x0C);
inline constexpr RawWord kSecondEndWord = WordFromBytes(0x00, 0x18, 0x00, 0x00);

// The frame-type code of every frame the search finds.
inline constexpr std::int32_t kFoundFrameType = 3;

// Finds the first index i below count at which data[i] is 0 and data[i + 3] is the last byte of
// the start word or of the first end word, or returns count. Every signature starts at such an
// index; few other bytes of a picture do. data + count + 3 must be readable.
using SignatureFinder = std::size_t (*)(const unsigned char* data, std::size_t count);

// A machine word at a time (eight offsets on 64-bit targets, four on 32-bit ones), each word
// passed over with a few integer operations unless one of its offsets may qualify; runs on every
// target.
std::size_t FindSignaturePortable(const unsigned char* data, std::size_t count);

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define TARNWICK_X86_SIGNATURE_FINDERS 1
// The vector finders of x86 processors. Every x86 build has them whatever its compile flags (the
// 32-bit Windows build is made for processors without SSE2); each may run only where the
// processor has its instructions, as ProcessorHas tells.
enum class VectorInstructions { kSse2, kAvx2 };
bool ProcessorHas(VectorInstructions instructions);
// Sixteen offsets per compare.
std::size_t FindSignatureSse2(const unsigned char* data, std::size_t count);
// Thirty-two offsets per compare.
std::size_t FindSignatureAvx2(const unsigned char* data, std::size_t count);
#endif

// The fastest finder this build and this processor have.
std::size_t FindSignature(const unsigned char* data, std::size_t count);

// Every finder of this build that this processor runs, the portable one first, named for the
// benchmarks and the fuzz target.
struct NamedSignatureFinder {
    const char* name;
    SignatureFinder find;
};
std::vector<NamedSignatureFinder> RunnableSignatureFinders();

// Whether the bytes from a start word on hold a frame header that reads. It is shown as many bytes
// as the repair looks the frame size up in (kHeaderBlockSize), fewer where the readable bytes end.
using HeaderCheck = bool (*)(const unsigned char* data, std::size_t length);

// The search for one frame. Every start word begins a candidate whose words follow on 4-byte
// steps from it; the candidate ends at the first end signature on its steps, where the word after
// a first end word is consumed whatever it holds. The frame found is the candidate that ends
// first: so a start word that turns up in the sound before a frame never swallows that frame.
// Of the start words that reach that end, the last whose header reads is taken, else the first:
// a start word in sound before a frame rarely reads, and one inside a picture next to never.
// Bytes are fed in order, in runs of any length; the search keeps no data, only one candidate
// for each of the four byte offsets modulo 4.
class FrameSearch {
  public:
    explicit FrameSearch(HeaderCheck headerReads = nullptr, SignatureFinder find = FindSignature)
        : headerReads_(headerReads), find_(find) {}

    // Examines the offsets of the count bytes at data, which follow the bytes fed before; last
    // says that no readable byte follows them. Returns how many offsets were examined: all of
    // them; or fewer when the frame was completed (its end is then the next offset), or when an
    // offset needs bytes beyond count (eight for an end signature, kHeaderBlockSize for a start
    // word), which the caller feeds again with the bytes after them.
    std::size_t Feed(const unsigned char* data, std::size_t count, bool last);

    bool HasStart() const { return firstStart_.has_value(); }
    bool IsComplete() const { return end_.has_value(); }
    // Byte index of the frame's start word, counted from the first byte fed: once IsComplete(),
    // the start of the frame found; before, the first start word seen.
    std::uint64_t Start() const { return start_.value_or(firstStart_.value_or(0)); }
    // Byte index just past the second end word; valid once IsComplete().
    std::uint64_t End() const { return end_.value_or(0); }

  private:
    // The candidate whose start words lie at one offset modulo 4.
    struct Lane {
        std::optional<std::uint64_t> start;         // the first start word
        std::optional<std::uint64_t> readingStart;  // the last whose header reads
        std::optional<std::uint64_t> lastEndWord;   // a first end word that consumes the next
    };

    enum class Step { kGoOn, kNeedMore, kComplete };

    // Looks at the word at data[at], index fed_ + at; the signatures only.
    Step Examine(const unsigned char* data, std::size_t count, bool last, std::size_t at);
    Step OnStartWord(const unsigned char* data, std::size_t count, bool last, std::size_t at);
    Step OnFirstEndWord(const unsigned char* data, std::size_t count, bool last, std::size_t at);

    HeaderCheck headerReads_;
    SignatureFinder find_;
    std::array<Lane, 4> lanes_;
    std::uint64_t fed_ = 0;
    std::optional<std::uint64_t> firstStart_;
    std::optional<std::uint64_t> start_;
    std::optional<std::uint64_t> end_;
};
