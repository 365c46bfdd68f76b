// An atom's header as readers take it apart: a 32-bit size that counts the header, or size 1
// and a 64-bit size after the type; and a full atom's version and flags.
#include <gtest/gtest.h>

#include <string>

#include "movie/movie_services.h"
#include "runtime/atoms.h"

namespace {

using namespace tarnwick::runtime;

// Builds a byte string from small integer literals so an expected header can be glued to the type
// text with +. For example, Bytes({0, 0, 0, 8}) gives four chars, the last of which is 8.
std::string Bytes(std::initializer_list<unsigned char> bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Runs the callback against a BigEndianWriter that appends through StringSink to a local string,
// and returns the bytes it wrote. This lets each test compare the written output as one string.
template <typename Write>
std::string Written(Write&& write) {
    std::string bytes;
    StringSink sink(bytes);
    BigEndianWriter out(sink);
    write(out);
    return bytes;
}

TEST(AtomHeader, SizeTakes32BitsWhileTheAtomFitsThemUnlessMadeWide) {
    struct Case {
        const char* what;
        std::uint64_t bodySize;
        SizeField field;
        std::string header;
    };
    const std::string type = "mdat";
    // The header counts itself, so the size is the body plus 8. 0xFFFFFFF7 + 8 = 0xFFFFFFFF still
    // fits in 32 bits, but 0xFFFFFFF8 + 8 does not, so it becomes size 1 plus a 64-bit size that
    // counts the 16-byte header: 0xFFFFFFF8 + 16 = 0x1_00000008. Made wide, a 100-byte body also
    // gets 100 + 16 = 116.
    const Case cases[] = {
        {"empty", 0, SizeField::Fitted, Bytes({0, 0, 0, 8}) + type},
        {"largest that fits", 0xFFFFFFF7, SizeField::Fitted,
         Bytes({0xFF, 0xFF, 0xFF, 0xFF}) + type},
        {"one byte more", 0xFFFFFFF8, SizeField::Fitted,
         Bytes({0, 0, 0, 1}) + type + Bytes({0, 0, 0, 1, 0, 0, 0, 8})},
        {"made wide, though small", 100, SizeField::Wide,
         Bytes({0, 0, 0, 1}) + type + Bytes({0, 0, 0, 0, 0, 0, 0, 116})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Written([&](BigEndianWriter& out) {
                      WriteAtomHeader(out, FourCharCode('m', 'd', 'a', 't'), c.bodySize, c.field);
                  }),
                  c.header);
        // The size AtomHeaderSize reports must match the bytes WriteAtomHeader wrote: 8 when the
        // size fits, 16 when it goes wide.
        EXPECT_EQ(AtomHeaderSize(c.bodySize, c.field), c.header.size());
    }
}

TEST(FullAtom, BeginsWithVersionZeroAndTheFlags) {
    // The body is the two bytes of U16, so the size is 8 for the header, plus 4 for version 0 and
    // flags 0xF, plus 2, which is 14.
    const Atom atom = SmallFullAtom(FourCharCode('t', 'k', 'h', 'd'), 0xF,
                                    [](BigEndianWriter& out) { out.U16(0xABCD); });
    EXPECT_EQ(atom.Size(), 14u);
    EXPECT_EQ(Written([&](BigEndianWriter& out) { atom.WriteTo(out); }),
              Bytes({0, 0, 0, 14}) + "tkhd" + Bytes({0, 0, 0, 0xF, 0xAB, 0xCD}));
}

}  // namespace
