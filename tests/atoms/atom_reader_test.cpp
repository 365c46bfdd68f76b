// The atom reader over small layouts: what a walk hands over, level by level, and where it
// stops; and how one header's size places the atom's end. A file of another kind, or one cut
// short, is never read through.
#include "atoms/atom_reader.h"
#include "tests/support/atom_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using tarnwick::atoms::AtomExtent;
using tarnwick::atoms::AtomFit;
using tarnwick::atoms::AtomReader;
using tarnwick::atoms::kDeepestLevel;
using tarnwick::atoms::kMostAtomsPerLevel;
using tarnwick::test::Atom;
using tarnwick::test::BigEndian;
using tarnwick::test::PieceFile;

// Five GiB, past any size a 4-byte header can state, so its atom needs the 64-bit size.
constexpr std::uint64_t k5GiB = std::uint64_t{5} << 30;

// An atom whose header states size, whatever follows it.
std::string Header(std::uint64_t size, const std::string& type) {
    // Four big-endian size bytes and the type, nothing more. The stated size need not match what
    // follows, which the cases use to cut atoms short or oversize them.
    return BigEndian(size, 4) + type;
}

// A size field of 1, then the type and an 8-byte size, makes a 16-byte header. So LargeHeader(20,
// "mdat") + "body" has its body at 16 and ends at 20.
std::string LargeHeader(std::uint64_t size, const std::string& type) {
    return BigEndian(1, 4) + type + BigEndian(size, 8);
}

std::string Repeat(const std::string& bytes, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) {
        all += bytes;
    }
    return all;
}

// Each pass wraps the atom built so far, so three levels give a deep holding a deep holding an
// empty deep.
std::string Nested(const std::string& type, int levels) {
    std::string atom;
    for (int i = 0; i < levels; ++i) {
        atom = Atom(type, atom);
    }
    return atom;
}

// The reader pulls bytes through this callback, which keeps a reference to file. The file must
// therefore outlive the reader, as it does in Walk and in the header test.
AtomReader ReaderOf(PieceFile& file) {
    return AtomReader([&file](std::uint64_t offset, char* bytes, std::size_t count) {
        return file.ReadAllAt(offset, bytes, count);
    });
}

// The type's four characters are packed most significant byte first, so shifting by 24, 16, 8 and
// 0 gives them back in order.
std::string TypeText(const AtomExtent& atom) {
    return {static_cast<char>(atom.type >> 24), static_cast<char>(atom.type >> 16),
            static_cast<char>(atom.type >> 8), static_cast<char>(atom.type)};
}

// Walks the whole file, into every atom of the types that hold others, and names each atom
// handed over: its type after one '>' per level.
std::string Walk(PieceFile& file) {
    const AtomReader atoms = ReaderOf(file);
    std::string walked;
    // Every visit returns false, and the expected walks list every atom in reach, so false keeps
    // the walk going.
    std::function<bool(const AtomExtent&)> visit = [&](const AtomExtent& atom) {
        const std::string type = TypeText(atom);
        if (!walked.empty()) {
            walked += ' ';
        }
        walked.append(static_cast<std::size_t>(atom.level), '>').append(type);
        // Only these types are entered; deep is the type of the nesting case. An atom such as mdat
        // is never descended into, so its body is not read as atoms.
        if (type == "moov" || type == "udta" || type == "trak" || type == "deep") {
            atoms.AnyChild(atom, visit);
        }
        return false;
    };
    // The walk begins at offset 0 on level 0 and runs to the file's size.
    atoms.AnyAtom(0, file.Size(), 0, visit);
    return walked;
}

struct WalkCase {
    std::string name;
    std::uint64_t size;  // 0: as long as the pieces
    std::map<std::uint64_t, std::string> pieces;
    std::string walked;
    // Caps the bytes the walk may read; the 5 GiB cases would go far past it if any body were
    // read.
    std::uint64_t mostBytesRead = 1024;
};

void PrintTo(const WalkCase& c, std::ostream* out) {
    *out << c.name;
}

// A 20-byte file type atom: 8 bytes of header and 12 of body.
const std::string kFileType = Atom("ftyp", "qt  \0\0\0\0qt  ");
const std::string kMovie =
    Atom("moov", Atom("mvhd", std::string(100, '\0')) + Atom("udta", Atom("Tnwk", "mark")));

// A size of 0 runs an atom to the end of what holds it. So a udta of size 0 inside moov takes in
// Tnwk, and the walk goes on with the ftyp after moov. A size past what holds it ends that level
// only.
std::vector<WalkCase> WalkCases() {
    // In the 64-bit case the mdat states 5 GiB + 16, its 16-byte header included, so free begins
    // at 20 + 5 GiB + 16. The three headers read are 8, 16 and 8 bytes, under the cap of 64.
    return {
        {"ThirtyTwoBitSizesNest",
         0,
         {{0, kFileType + kMovie + Atom("mdat", "")}},
         "ftyp moov >mvhd >udta >>Tnwk mdat"},
        {"SixtyFourBitSizeReachesBeyondFourGiB",
         k5GiB + 16 + 12,
         {{0, kFileType + LargeHeader(k5GiB + 16, "mdat")},
          {kFileType.size() + k5GiB + 16, Atom("free", "four")}},
         "ftyp mdat free",
         64},
        {"SizeZeroRunsToTheEndOfTheFile",
         0,
         {{0, kFileType + Header(0, "mdat") + kMovie}},
         "ftyp mdat"},
        {"SizeZeroRunsToTheEndOfItsParent",
         0,
         {{0, Atom("moov", Atom("mvhd", "") + Header(0, "udta") + Atom("Tnwk", "")) + kFileType}},
         "moov >mvhd >udta >>Tnwk ftyp"},
        {"CutAtomEndsTheWalk", 0, {{0, kFileType + Header(4096, "moov") + "cut short"}}, "ftyp"},
        {"CutChildEndsItsOwnLevelOnly",
         0,
         {{0, Atom("moov", Atom("mvhd", "") + Header(4096, "udta")) + kFileType}},
         "moov >mvhd ftyp"},
        {"SizeSmallerThanItsHeaderEndsTheWalk",
         0,
         {{0, kFileType + Header(4, "free") + kMovie}},
         "ftyp"},
        {"SixtyFourBitSizeSmallerThanItsHeaderEndsTheWalk",
         0,
         {{0, kFileType + LargeHeader(12, "free") + kMovie}},
         "ftyp"},
        {"HeaderCutByTheFileEndsTheWalk", 0, {{0, kFileType + "\0\0\0"}}, "ftyp"},
        {"TooDeepIsNotWalked",
         0,
         {{0, Nested("deep", kDeepestLevel + 3)}},
         [] {
             std::string walked;
             // Levels 0 through kDeepestLevel are expected: kDeepestLevel + 1 of the kDeepestLevel
             // + 3 nested atoms.
             for (int level = 0; level <= kDeepestLevel; ++level) {
                 if (level > 0) {
                     walked += ' ';
                 }
                 walked.append(static_cast<std::size_t>(level), '>').append("deep");
             }
             return walked;
         }()},
        {"TooManyAtomsOnALevel",
         0,
         {{0, Repeat(Atom("free", ""), kMostAtomsPerLevel + 6)}},
         [] {
             std::string walked = "free";
             // Only the first kMostAtomsPerLevel of the kMostAtomsPerLevel + 6 atoms on the level
             // are expected.
             for (int i = 1; i < kMostAtomsPerLevel; ++i) {
                 walked += " free";
             }
             return walked;
         }()},
        // Text read as an atom states a size far past its end.
        {"TextIsNotWalked", 0, {{0, "This is a text file, not a movie at all.\n"}}, ""},
        // Zeros read as one atom of no type that runs to the end: 8 bytes of them are read.
        {"ZerosAreOneAtomToTheEnd", k5GiB, {}, std::string(4, '\0'), 8},
    };
}

class AtomWalkTest : public ::testing::TestWithParam<WalkCase> {};

TEST_P(AtomWalkTest, HandsOverTheAtomsItsSizesPlace) {
    const WalkCase& c = GetParam();
    std::uint64_t size = c.size;
    // The file is as long as the case's size or the end of its furthest piece, whichever is more.
    // The zeros case has no piece, so its 5 GiB are read as zeros.
    for (const auto& [at, piece] : c.pieces) {
        size = std::max<std::uint64_t>(size, at + piece.size());
    }
    PieceFile file(size, c.pieces);
    EXPECT_EQ(Walk(file), c.walked);
    EXPECT_LE(file.bytesRead, c.mostBytesRead) << "only the headers are read";
}

INSTANTIATE_TEST_SUITE_P(Layouts, AtomWalkTest, ::testing::ValuesIn(WalkCases()),
                         [](const auto& info) { return info.param.name; });

// One header read in what holds it up to limit: the bytes [0, limit) of the case.
struct HeaderCase {
    std::string name;
    std::string bytes;
    // The end of what holds the atom. It may pass the file's end, as in HeaderPastTheFile, whose 6
    // bytes sit under a limit of 100.
    std::uint64_t limit;
    std::optional<AtomFit> fit;  // nothing: no atom
    std::uint64_t bodyStart = 0;
    // Expected end: the stated end for Whole, and the limit for ToTheEnd, CutShort and NoSize.
    std::uint64_t end = 0;
};

void PrintTo(const HeaderCase& c, std::ostream* out) {
    *out << c.name;
}

class AtomHeaderTest : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(AtomHeaderTest, PlacesTheAtomsEnd) {
    const HeaderCase& c = GetParam();
    PieceFile file(c.bytes.size(), {{0, c.bytes}});
    const std::optional<AtomExtent> atom = ReaderOf(file).ReadHeader(0, c.limit);
    ASSERT_EQ(atom.has_value(), c.fit.has_value());
    if (atom) {
        EXPECT_EQ(TypeText(*atom), "mdat");
        EXPECT_EQ(atom->fit, *c.fit);
        EXPECT_EQ(atom->bodyStart, c.bodyStart);
        EXPECT_EQ(atom->end, c.end);
    }
}

// A 12-byte atom under a limit of 10 is CutShort, with its end at 10. A stated size of 7 is below
// the 8-byte header, so NoSize runs to the limit of 12. A 64-bit size of 0 is NoSize, not
// ToTheEnd. A header of 8 or 16 bytes under a limit of 7 or 15 gives no atom.
INSTANTIATE_TEST_SUITE_P(
    Sizes, AtomHeaderTest,
    ::testing::Values(
        HeaderCase{"Whole", Atom("mdat", "body") + "after", 17, AtomFit::Whole, 8, 12},
        HeaderCase{"LargeWhole", LargeHeader(20, "mdat") + "body", 20, AtomFit::Whole, 16, 20},
        HeaderCase{"ToTheEnd", Header(0, "mdat") + "body", 12, AtomFit::ToTheEnd, 8, 12},
        HeaderCase{"CutShortByItsHolder", Atom("mdat", "body"), 10, AtomFit::CutShort, 8, 10},
        HeaderCase{"NoSize", Header(7, "mdat") + "body", 12, AtomFit::NoSize, 8, 12},
        HeaderCase{"LargeNoSize", LargeHeader(0, "mdat") + "body", 20, AtomFit::NoSize, 16, 20},
        HeaderCase{"HeaderPastItsHolder", Atom("mdat", ""), 7, std::nullopt},
        HeaderCase{"LargeHeaderPastItsHolder", LargeHeader(16, "mdat"), 15, std::nullopt},
        HeaderCase{"HeaderPastTheFile", Header(8, "mdat").substr(0, 6), 100, std::nullopt}),
    [](const auto& info) { return info.param.name; });

}  // namespace
