// The alias record's layout, as readers (ffmpeg among them) take it apart.
#include <gtest/gtest.h>

#include <map>

#include "runtime/alias_record.h"

namespace {

using namespace tarnwick::runtime;

// Reads a big-endian 16-bit value: bytes 0x01 0x02 give 258.
std::uint16_t U16At(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) << 8 |
                                      static_cast<unsigned char>(bytes[at + 1]));
}

// A length byte followed by that many bytes, the form the fixed name fields hold.
std::string PascalAt(const std::string& bytes, std::size_t at) {
    return bytes.substr(at + 1, static_cast<unsigned char>(bytes[at]));
}

// The tagged extras after the fixed part, by type; fails the test when they are malformed.
std::map<std::int16_t, std::string> Extras(const std::string& record) {
    std::map<std::int16_t, std::string> extras;
    // Extras begin at offset 150; each is a 16-bit type and a 16-bit length, followed by the data.
    std::size_t at = 150;
    for (;;) {
        // A record cut short fails the test and ends the walk rather than reading past its end.
        EXPECT_LE(at + 4, record.size());
        if (at + 4 > record.size()) {
            return extras;
        }
        const auto type = static_cast<std::int16_t>(U16At(record, at));
        const std::uint16_t length = U16At(record, at + 2);
        // Type -1 with length 0 ends the list and must be the record's last four bytes.
        if (type == -1) {
            EXPECT_EQ(length, 0);
            EXPECT_EQ(at + 4, record.size());
            return extras;
        }
        extras[type] = record.substr(at + 4, length);
        // Data is padded to an even length: a 5-byte extra moves the walk on by 4 + 5 + 1 = 10.
        at += 4 + length + length % 2;
    }
}

std::string Build(const std::string& path, RelativeLevels levels = {1, 1}) {
    // Every path given here must parse as absolute; a refused record fails the test and yields an
    // empty string.
    const auto record = BuildAliasRecord(*ParseAbsolutePath(path), path, levels);
    EXPECT_TRUE(record.has_value());
    return record.value_or(std::string());
}

TEST(AliasRecord, FixedPartNamesVolumeFileAndLevels) {
    // A drive-letter path names its volume by the letter alone, and the levels {1, 2} land
    // unchanged in their two fields.
    const std::string record = Build("D:\\clips.old\\take", {1, 2});
    EXPECT_EQ(U16At(record, 4), record.size());  // record size
    EXPECT_EQ(U16At(record, 6), 2);              // version
    EXPECT_EQ(U16At(record, 8), 0);              // kind: file
    EXPECT_EQ(PascalAt(record, 10), "D");
    EXPECT_EQ(PascalAt(record, 50), "take");
    EXPECT_EQ(U16At(record, 130), 1);  // levels up from the movie
    EXPECT_EQ(U16At(record, 132), 2);  // levels down to the source
}

TEST(AliasRecord, ExtrasHoldParentFolderAndPaths) {
    struct Case {
        const char* path;
        const char* parent;
        const char* hfsPath;
        const char* posixPath;  // "" when the record holds none
    };
    // Extra 0 holds the parent folder, or the volume when the file lies at its top; extra 2 holds
    // the HFS path with ':' separators, and extra 18 the POSIX path, for POSIX sources only. POSIX
    // paths get the volume Root, and colons in their names become slashes in the HFS forms, so
    // "b:c" appears as "b/c".
    const Case cases[] = {
        {"D:\\clips.old\\take", "clips.old", "D:clips.old:take", ""},
        {"C:\\take.mov", "C", "C:take.mov", ""},
        {"/home/u/März/take.mov", "März", "Root:home:u:März:take.mov", "/home/u/März/take.mov"},
        {"/a/b:c/d:e.mov", "b/c", "Root:a:b/c:d/e.mov", "/a/b:c/d:e.mov"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const auto extras = Extras(Build(c.path));
        EXPECT_EQ(extras.at(0), c.parent);
        EXPECT_EQ(extras.at(2), c.hfsPath);
        EXPECT_EQ(extras.count(18) ? extras.at(18) : "", c.posixPath);
    }
}

TEST(AliasRecord, LongFileNameIsCutBeforeACharacterNotInsideIt) {
    // The 62 ASCII bytes put the two-byte é at bytes 62 and 63, so the 63-byte field can take only
    // the a's, while the HFS path extra keeps the whole name.
    const std::string name = std::string(62, 'a') + "é.mov";  // é straddles byte 63
    const std::string record = Build("/clips/" + name);
    EXPECT_EQ(PascalAt(record, 50), std::string(62, 'a'));
    EXPECT_EQ(Extras(record).at(2), "Root:clips:" + name);
}

// A Unicode extra as readers expect it: the count of 16-bit characters, then the characters,
// big-endian.
std::string UnicodeExtra(const std::u16string& characters) {
    // u"D" gives 00 01 00 44; a character beyond the 16-bit plane counts as two units, its
    // surrogate pair.
    std::string bytes = {static_cast<char>(characters.size() >> 8),
                         static_cast<char>(characters.size() & 0xFF)};
    for (char16_t c : characters) {
        bytes += static_cast<char>(c >> 8);
        bytes += static_cast<char>(c & 0xFF);
    }
    return bytes;
}

// The file name (14) and the volume name (15) in Unicode, whole however long the fixed fields
// cut them, and even for a name whose bytes are not UTF-8.
TEST(AliasRecord, UnicodeExtrasHoldTheWholeFileAndVolumeNames) {
    struct Case {
        const char* what;
        std::string path;
        std::u16string fileName;
        std::u16string volumeName;
    };
    const std::string longName = std::string(70, 'a') + "\xC3\xA9.mov";  // past the 63-byte field
    // The Latin-1 case expects the lone byte 0xE9 read as é, and the share case expects the
    // share's name, not a drive, as the volume.
    const Case cases[] = {
        {"plain", "/clips/take.mov", u"take.mov", u"Root"},
        {"accented", "/clips/M\xC3\xA4rz take.mov", u"M\u00E4rz take.mov", u"Root"},
        {"beyond the 16-bit plane", "/clips/\xF0\x9F\x8E\xAC.mov", u"\U0001F3AC.mov", u"Root"},
        {"Latin-1 bytes", "/clips/take\xE9.mov", u"take\u00E9.mov", u"Root"},
        {"colon in the name", "/clips/d:e.mov", u"d/e.mov", u"Root"},
        {"longer than the fixed field", "/clips/" + longName,
         std::u16string(70, u'a') + u"\u00E9.mov", u"Root"},
        {"drive", "D:\\clips.old\\take", u"take", u"D"},
        {"share longer than the fixed field",
         "\\\\server\\Aufnahmen f\xC3\xBCr M\xC3\xA4rz und April\\take.mov", u"take.mov",
         u"Aufnahmen f\u00FCr M\u00E4rz und April"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto extras = Extras(Build(c.path));
        // ASSERT ends the whole test here, since at() would throw on a missing extra.
        ASSERT_TRUE(extras.count(14) && extras.count(15));
        EXPECT_EQ(extras.at(14), UnicodeExtra(c.fileName));
        EXPECT_EQ(extras.at(15), UnicodeExtra(c.volumeName));
    }
}

TEST(AliasRecord, PathTooLongForTheRecordIsRefused) {
    // The record size at offset 4 is 16 bits, so a path over 70000 bytes cannot fit; the record
    // builder and AliasEntry both answer nothing.
    const std::string path = "/" + std::string(70000, 'a') + "/take.mov";
    EXPECT_FALSE(BuildAliasRecord(*ParseAbsolutePath(path), path, {1, 1}).has_value());
    EXPECT_FALSE(AliasEntry(path, "/clips/take-new.mov").has_value());
}

// Serializes the atom big-endian into a string, so its bytes can be checked one by one.
std::string EntryBytes(const Atom& entry) {
    std::string bytes;
    StringSink sink(bytes);
    BigEndianWriter out(sink);
    entry.WriteTo(out);
    return bytes;
}

// A data reference entry: its size, 'alis', version 0 and flags 0 (the data lies elsewhere),
// then the record, which locates the source relative to the movie.
TEST(AliasEntry, CarriesTheRecordOfTheSourceSeenFromTheMovie) {
    struct Case {
        const char* what;
        const char* source;
        const char* movie;
        RelativeLevels levels;
    };
    // Levels count from the movie's folder: the same folder gives {1, 1} and sibling folders {2,
    // 2}; a movie on another volume, or one whose path is not absolute, gets kNoRelativeLevel for
    // both.
    const Case cases[] = {
        {"movie beside its source", "/clips/take.mov", "/clips/take-new.mov", {1, 1}},
        {"movie in a sibling folder", "/clips/a/take.mov", "/clips/b/take-new.mov", {2, 2}},
        {"movie on another volume",
         "D:\\clips\\take.mov",
         "/clips/take-new.mov",
         {kNoRelativeLevel, kNoRelativeLevel}},
        {"movie path not absolute",
         "/clips/take.mov",
         "take-new.mov",
         {kNoRelativeLevel, kNoRelativeLevel}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<Atom> entry = AliasEntry(c.source, c.movie);
        ASSERT_TRUE(entry.has_value());
        const std::string bytes = EntryBytes(*entry);
        EXPECT_EQ(entry->Size(), bytes.size());
        // The first four bytes are a 32-bit big-endian size, so its high half is 0 and its low
        // half the entry's total length.
        EXPECT_EQ(U16At(bytes, 0), 0);
        EXPECT_EQ(U16At(bytes, 2), bytes.size());
        EXPECT_EQ(bytes.substr(4, 8), std::string("alis\0\0\0\0", 8));
        EXPECT_EQ(bytes.substr(12), Build(c.source, c.levels));
    }
    // A source path that is not absolute yields no entry at all.
    EXPECT_FALSE(AliasEntry("take.mov", "/clips/take-new.mov").has_value());
}

TEST(AliasEntry, SelfReferenceIsFlagOneWithoutARecord) {
    const std::string flagsOne("\0\0\0\x01", 4);
    // The self-reference entry is just the 12-byte header: size 12, 'alis', then version 0 and
    // flags 1.
    EXPECT_EQ(EntryBytes(SelfReferenceEntry()), std::string("\0\0\0\x0C", 4) + "alis" + flagsOne);
}

}  // namespace
