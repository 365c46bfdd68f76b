// The frame header's rules: the tag search over the header words, and the picture size that
// tags 20 and 21 give.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "bitstream/frame_header.h"

namespace {

// One 4-byte header word as the search reads it, tag then value, each big-endian.
struct Word {
    std::int32_t tag;  // as stored: negative for an optional tag
    std::uint16_t value;
};

// Lays the words end to end, high byte first. An empty list gives no bytes, which the "empty" case
// relies on.
std::vector<unsigned char> Bytes(const std::vector<Word>& words) {
    std::vector<unsigned char> bytes;
    for (const Word& w : words) {
        // The cast keeps the low 16 bits, so a negative tag is written in two's complement: -20
        // becomes 0xFFEC and -32768 becomes 0x8000.
        auto tag = static_cast<std::uint16_t>(w.tag);
        bytes.insert(
            bytes.end(),
            {static_cast<unsigned char>(tag >> 8), static_cast<unsigned char>(tag & 0xFF),
             static_cast<unsigned char>(w.value >> 8), static_cast<unsigned char>(w.value & 0xFF)});
    }
    return bytes;
}

struct Case {
    const char* what;
    std::vector<Word> words;
    // When found is false, value is ignored and the output must stay at the 7 the loop puts in.
    bool found;
    std::uint16_t value;
};

// The cases fix the search rules by their expected results: tags 18, 24 and 100 end it before a
// later tag 20, and a tag word followed by a payload skips that many words. For example, 0x4010
// with value 2 passes over {20, 1920} and {0, 0} and finds 256. Tags 0x21xx and 0x22xx are read
// into, so 0x2100 still finds 1920. A tag stored as -20 counts as tag 20.
TEST(FindHeaderTag, FindsTag20AsTheHeaderWordsAllow) {
    const Case cases[] = {
        {"plain", {{1, 9}, {20, 1920}}, true, 1920},
        {"optional tag", {{-20, 960}}, true, 960},
        {"tag 18 ends the search", {{18, 0}, {20, 1920}}, false, 0},
        {"tag 24 ends the search", {{24, 0}, {20, 1920}}, false, 0},
        {"a tag above 93 ends the search", {{100, 0}, {20, 1920}}, false, 0},
        {"0x4000 payload is skipped", {{0x4010, 2}, {20, 1920}, {0, 0}, {20, 256}}, true, 256},
        {"tag 2 payload is skipped", {{2, 1}, {20, 1920}, {20, 640}}, true, 640},
        {"0x2000 payload is skipped", {{0x2000, 2}, {20, 1}, {20, 2}, {20, 3}}, true, 3},
        {"0x21 payload is entered", {{0x2100, 2}, {20, 1920}, {0, 0}}, true, 1920},
        {"0x22 payload is entered", {{0x2200, 1}, {20, 720}}, true, 720},
        {"payload longer than the block", {{0x2001, 65535}, {20, 1920}}, false, 0},
        {"tag -32768 is examined and passed", {{-32768, 0}, {20, 44}}, true, 44},
        {"only empty words", {{0, 0}, {0, 0}, {0, 0}}, false, 0},
        {"empty", {}, false, 0},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> bytes = Bytes(c.words);
        // Any value the search never writes stays 7, so a lookup that fails must leave it alone.
        std::uint16_t value = 7;
        bool found =
            FindHeaderTag(bytes.data(), static_cast<std::int32_t>(bytes.size()), 20, &value);
        EXPECT_EQ(found, c.found) << c.what;
        EXPECT_EQ(value, c.found ? c.value : 7) << c.what;  // untouched when not found
    }
}

TEST(FindHeaderTag, APayloadReachingPastABlockOfRealSizeEndsTheSearch) {
    // Value 65535 asks to skip 65,535 words (262,140 bytes), far past the 4,096 zero bytes the
    // block is padded to.
    std::vector<unsigned char> block = Bytes({{0x2001, 65535}});
    block.resize(4096);
    std::uint16_t value = 0;
    EXPECT_FALSE(FindHeaderTag(block.data(), 4096, 20, &value));
}

TEST(FindHeaderTag, ATrailingPieceShorterThanAWordEndsTheSearch) {
    // Six bytes: one word, then a two-byte piece read as the fill word.
    std::vector<unsigned char> bytes = Bytes({{1, 9}, {20, 1920}});
    std::uint16_t value = 0;
    // At length 6 only {1, 9} is a whole word, and the word holding tag 20 is cut off after its
    // first two bytes.
    EXPECT_FALSE(FindHeaderTag(bytes.data(), 6, 20, &value));
    EXPECT_TRUE(FindHeaderTag(bytes.data(), 8, 20, &value));
    // A length of zero finds nothing, even for tag 1, which sits in the first word.
    EXPECT_FALSE(FindHeaderTag(bytes.data(), 0, 1, &value));
    // The search stays inside the length it is given, even with more bytes behind it.
    EXPECT_FALSE(FindHeaderTag(bytes.data(), 4, 20, &value));
}

// The size is both tags doubled, 544 lines counting as 540; a header without either gives none.
TEST(FrameSizeFromHeader, DoublesTheHeadersSizeAndCounts544LinesAs540) {
    struct SizeCase {
        const char* what;
        std::vector<Word> words;
        bool found;
        FrameSize size;
    };
    // Each value is doubled, so 65535 gives 131070, which the size fields must hold. In the
    // end-tag case, tag 18 stops the search before tag 21 is reached.
    const SizeCase cases[] = {
        {"both tags", {{20, 1024}, {21, 576}}, true, {2048, 1152}},
        {"544 lines", {{20, 960}, {21, 544}}, true, {1920, 1080}},
        {"the order does not matter", {{21, 360}, {-20, 640}}, true, {1280, 720}},
        {"the largest values double past 16 bits",
         {{20, 65535}, {21, 65535}},
         true,
         {131070, 131070}},
        {"no height", {{20, 960}}, false, {}},
        {"no width", {{21, 544}}, false, {}},
        {"the height behind an end tag", {{20, 960}, {18, 0}, {21, 544}}, false, {}},
    };
    for (const SizeCase& c : cases) {
        // Traces the case name on every failing expectation in this pass, in place of a message on
        // each.
        SCOPED_TRACE(c.what);
        std::vector<unsigned char> bytes = Bytes(c.words);
        const std::optional<FrameSize> size =
            FrameSizeFromHeader(bytes.data(), static_cast<std::int32_t>(bytes.size()));
        // An ASSERT stops the whole test, so the remaining cases are not run after a mismatch.
        ASSERT_EQ(size.has_value(), c.found);
        if (size) {
            EXPECT_EQ(size->width, c.size.width);
            EXPECT_EQ(size->height, c.size.height);
        }
    }
}

}  // namespace
