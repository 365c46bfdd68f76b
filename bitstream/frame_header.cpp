/*
 * Walks a frame header as big-endian 32-bit words, each holding a 16-bit tag and a 16-bit value.
 * It skips tag payloads until the wanted tag turns up or the search stops at an end tag, an
 * unknown tag or the end of the data. FrameSizeFromHeader looks up width and height this way and
 * doubles them. HeaderGivesFrameSize first clips the length to one header block.
 */
#include "bitstream/frame_header.h"

#include <algorithm>

namespace {

constexpr std::uint16_t kWidthTag = 20;
constexpr std::uint16_t kHeightTag = 21;
// The header stores 1080 lines as 544, rounded up to whole macroblock rows.
constexpr std::uint16_t kPaddedHeight = 544;
constexpr std::uint16_t kVisibleHeight = 540;

// Stands in for a word when fewer than 4 bytes remain; its tag ends the search.
constexpr std::uint32_t kFillWord = 0x0C0C0C0C;
constexpr int kHighestPlainTag = 93;
constexpr int kLongPayloadBit = 0x2000;
constexpr int kShortPayloadBit = 0x4000;
constexpr int kCountedTag = 2;
constexpr int kEndTagA = 18;
constexpr int kEndTagB = 24;

// For a long payload, the tag's low byte becomes the high 16 bits of the word count: tag 0x2003
// with value 16 gives 3 × 65536 + 16 = 196624 words.
std::uint32_t PayloadWords(int tag, std::uint16_t value) {
    if (tag & kLongPayloadBit) {
        return (static_cast<std::uint32_t>(tag & 0xFF) << 16) + value;
    }
    if ((tag & kShortPayloadBit) || tag == kCountedTag) {
        return value;
    }
    return 0;
}

// A tag whose payload is itself header words, read next rather than skipped.
bool HasNestedWords(int tag) {
    int highByte = (tag >> 8) & 0xFF;
    return highByte == 0x21 || highByte == 0x22;
}

}  // namespace

bool FindHeaderTag(const unsigned char* data, std::int32_t length, std::uint16_t tag,
                   std::uint16_t* value) {
    const unsigned char* cursor = data;
    std::int64_t remaining = length;
    for (;;) {
        std::uint32_t word = kFillWord;
        if (remaining >= 4) {
            word = (std::uint32_t{cursor[0]} << 24) | (std::uint32_t{cursor[1]} << 16) |
                   (std::uint32_t{cursor[2]} << 8) | std::uint32_t{cursor[3]};
            cursor += 4;
            remaining -= 4;
        }
        auto t = static_cast<std::int16_t>(word >> 16);
        auto v = static_cast<std::uint16_t>(word & 0xFFFF);
        if (t < 0) {
            t = static_cast<std::int16_t>(-t);  // -32768 stays as it is
        }
        // A tag above 93 is read only when it carries a payload bit; any other tag ends the
        // search.
        if (t > kHighestPlainTag && !(t & (kLongPayloadBit | kShortPayloadBit))) {
            return false;
        }
        if (t == tag) {
            *value = v;
            return true;
        }
        // Checked before the cursor moves, so a payload that runs past the data ends the search
        // instead of reading beyond it.
        std::int64_t payloadBytes = 4 * std::int64_t{PayloadWords(t, v)};
        if (payloadBytes > remaining) {
            return false;
        }
        // A nested tag leaves the cursor at its payload, so the payload's words are read next as
        // tags.
        if (!HasNestedWords(t)) {
            cursor += payloadBytes;
            remaining -= payloadBytes;
        }
        if (t == kEndTagA || t == kEndTagB || remaining == 0) {
            return false;
        }
    }
}

std::optional<FrameSize> FrameSizeFromHeader(const unsigned char* data, std::int32_t length) {
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    if (!FindHeaderTag(data, length, kWidthTag, &width) ||
        !FindHeaderTag(data, length, kHeightTag, &height)) {
        return std::nullopt;
    }
    if (height == kPaddedHeight) {
        height = kVisibleHeight;
    }
    // The header stores halves: width 960 and height 544 give 1920 by 1080.
    return FrameSize{2 * std::int32_t{width}, 2 * std::int32_t{height}};
}

bool HeaderGivesFrameSize(const unsigned char* data, std::size_t length) {
    // Clipping to one header block keeps the walk inside it and lets the length fit the int32
    // parameter.
    const auto clipped = static_cast<std::int32_t>(std::min<std::size_t>(length, kHeaderBlockSize));
    return FrameSizeFromHeader(data, clipped).has_value();
}
