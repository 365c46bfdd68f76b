/*
 * Builds a version 2 alias record in one big-endian pass: a 150-byte fixed part holding the volume
 * and file names cut to their Pascal fields, then tagged extras. The extras are the parent folder
 * name, the HFS absolute path, the whole file and volume names in UTF-16, and the POSIX path when
 * the target has POSIX syntax. Each extra is padded to an even length, and an end tag closes the
 * list. The size at bytes 4–5 is written as 0 and patched once all bytes exist. AliasEntry wraps
 * the record in a full atom with flags 0; SelfReferenceEntry makes one with flags 1 and no record.
 */
#include "runtime/alias_record.h"

#include <cstdint>
#include <limits>

#include "runtime/big_endian.h"
#include "runtime/data_references.h"
#include "runtime/text_encoding.h"

namespace tarnwick::runtime {
namespace {

constexpr std::uint16_t kAliasVersion = 2;
constexpr std::uint16_t kKindFile = 0;
constexpr std::size_t kVolumeNameBytes = 27;
constexpr std::size_t kFileNameBytes = 63;
// The sum of the fields written before the extras: 10 bytes of header words, 28 for the volume
// field, 12 up to the file name, 64 for it, 16 of file fields, 4 of levels and 16 after them,
// which comes to 150.
constexpr std::size_t kFixedPartSize = 150;

constexpr std::int16_t kExtraParentFolderName = 0;
constexpr std::int16_t kExtraAbsolutePath = 2;
constexpr std::int16_t kExtraUnicodeFileName = 14;
constexpr std::int16_t kExtraUnicodeVolumeName = 15;
constexpr std::int16_t kExtraPosixPath = 18;
constexpr std::int16_t kExtraEnd = -1;

constexpr std::uint32_t kDataInAnotherFile = 0;
constexpr std::uint32_t kDataInTheMovieFile = 1;

// At most maxBytes of UTF-8 text, cut before a character rather than inside one.
std::string CutUtf8(const std::string& text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) {
        return text;
    }
    std::size_t cut = maxBytes;
    // text[maxBytes] exists because text is longer than maxBytes. Stepping back over 10xxxxxx
    // continuation bytes lands on a lead byte, so the cut falls before a character. Example: "aé"
    // (61 C3 A9) with maxBytes 2 finds A9 at index 2 and cuts at 1, giving "a".
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return text.substr(0, cut);
}

// HFS names use ':' as separator; a ':' within a name is written as '/'.
std::string HfsName(std::string name) {
    for (char& c : name) {
        if (c == ':') {
            c = '/';
        }
    }
    return name;
}

std::string HfsPath(const std::string& volume, const PathLocation& target) {
    std::string path = volume;
    for (const std::string& folder : target.folders) {
        path += ':' + HfsName(folder);
    }
    return path + ':' + HfsName(target.name);
}

// A fixed-width Pascal string field: length byte, text, zero padding.
void PutPascalField(BigEndianWriter& out, const std::string& text, std::size_t width) {
    out.U8(static_cast<std::uint8_t>(text.size()));
    out.Text(text);
    // The text is already cut to width bytes by CutUtf8, and HfsName swaps single bytes only. So
    // the length byte matches and the padding never goes negative.
    out.Zeros(width - text.size());
}

// A name in a Unicode extra: its count of 16-bit characters, then the characters, big-endian.
// The name is whole, however long for the fixed fields.
std::string UnicodeName(const std::string& name) {
    const std::u16string characters = Utf16FromUtf8(name);
    std::string bytes;
    StringSink sink(bytes);
    BigEndianWriter out(sink);
    out.U16(static_cast<std::uint16_t>(characters.size()));
    for (char16_t character : characters) {
        out.U16(character);
    }
    return bytes;
}

struct Extra {
    std::int16_t type;
    std::string data;
};

bool PutExtras(BigEndianWriter& out, const std::vector<Extra>& extras) {
    for (const Extra& extra : extras) {
        // Only lengths up to 65534 are taken, so the length and its padded form both stay within
        // 16 bits. A longer extra makes BuildAliasRecord return nothing.
        if (extra.data.size() > std::numeric_limits<std::uint16_t>::max() - 1) {
            return false;
        }
        out.U16(static_cast<std::uint16_t>(extra.type));
        out.U16(static_cast<std::uint16_t>(extra.data.size()));
        out.Text(extra.data);
        // Odd data gets one zero byte, so the next extra starts on an even offset; a 5-byte name
        // takes 6 bytes.
        out.Zeros(extra.data.size() % 2);
    }
    // The end tag is -1, written as 0xFFFF, with a length of 0.
    out.U16(static_cast<std::uint16_t>(kExtraEnd));
    out.U16(0);
    return true;
}

}  // namespace

std::optional<std::string> BuildAliasRecord(const PathLocation& target,
                                            const std::string& targetPath, RelativeLevels levels) {
    // The volume is cut before ':' becomes '/', and the same cut name starts the HFS absolute
    // path. The Unicode volume extra maps the uncut volume instead.
    const std::string volume = HfsName(CutUtf8(target.volume, kVolumeNameBytes));
    // A target directly on the volume names the volume as its parent.
    const std::string parentName = target.folders.empty() ? volume : HfsName(target.folders.back());
    std::vector<Extra> extras = {{kExtraParentFolderName, parentName},
                                 {kExtraAbsolutePath, HfsPath(volume, target)},
                                 {kExtraUnicodeFileName, UnicodeName(HfsName(target.name))},
                                 {kExtraUnicodeVolumeName, UnicodeName(HfsName(target.volume))}};
    if (target.syntax == PathSyntax::Posix) {
        extras.push_back({kExtraPosixPath, targetPath});
    }

    std::string record;
    StringSink sink(record);
    BigEndianWriter out(sink);
    out.U32(0);  // creator: no application owns the record
    out.U16(0);  // record size, set below
    out.U16(kAliasVersion);
    out.U16(kKindFile);
    PutPascalField(out, volume, kVolumeNameBytes);
    out.U32(0);  // volume creation date
    out.U16(0);  // file system signature
    out.U16(0);  // disk type: fixed disk
    out.U32(0);  // parent folder id
    PutPascalField(out, HfsName(CutUtf8(target.name, kFileNameBytes)), kFileNameBytes);
    out.U32(0);  // file number
    out.U32(0);  // file creation date
    out.U32(0);  // file type
    out.U32(0);  // file creator
    out.U16(levels.up);
    out.U16(levels.down);
    out.U32(0);     // volume attributes
    out.U16(0);     // volume file system id
    out.Zeros(10);  // reserved
    // A fixed part that is not 150 bytes, a refused extra, or a record over 65535 bytes gives
    // nothing, since the size field has 16 bits.
    if (record.size() != kFixedPartSize || !PutExtras(out, extras) ||
        record.size() > std::numeric_limits<std::uint16_t>::max()) {
        return std::nullopt;
    }
    // Patches the size field after the 4-byte creator, high byte first; a 410-byte record gets
    // 0x01 0x9A.
    record[4] = static_cast<char>(record.size() >> 8);
    record[5] = static_cast<char>(record.size() & 0xFF);
    return record;
}

std::optional<Atom> AliasEntry(const std::string& targetPath, const std::string& moviePath) {
    const std::optional<PathLocation> target = ParseAbsolutePath(targetPath);
    if (!target) {
        return std::nullopt;
    }
    const std::optional<PathLocation> movie = ParseAbsolutePath(moviePath);
    // When moviePath does not parse as absolute, both levels are kNoRelativeLevel.
    const RelativeLevels levels =
        movie ? LevelsBetween(*movie, *target) : RelativeLevels{kNoRelativeLevel, kNoRelativeLevel};
    std::optional<std::string> record = BuildAliasRecord(*target, targetPath, levels);
    if (!record) {
        return std::nullopt;
    }
    // The record's bytes follow the version and flags directly, with no length of their own.
    return SmallFullAtom(kAliasDataRefType, kDataInAnotherFile,
                         [&](BigEndianWriter& out) { out.Text(*record); });
}

Atom SelfReferenceEntry() {
    return SmallFullAtom(kAliasDataRefType, kDataInTheMovieFile, [](BigEndianWriter&) {});
}

}  // namespace tarnwick::runtime
