/*
 * Reads atom headers through the read function and weighs each atom's size against the limit of
 * what holds it. AnyAtom walks sibling atoms header to header using the extents that ReadHeader
 * returns, and AnyChild starts the same walk one level deeper, inside a parent's body. BodyIs
 * compares a short body with text and reads it only when the lengths match.
 */
#include "atoms/atom_reader.h"

#include <string>

namespace tarnwick::atoms {
namespace {

constexpr std::uint64_t kHeaderBytes = 8;
constexpr std::uint64_t kLargeHeaderBytes = 16;
constexpr std::uint64_t kLargeSize = 1;
constexpr std::uint64_t kSizeToTheEnd = 0;

// Folds count bytes, most significant first: the bytes 00 00 01 0C give 268.
std::uint64_t BigEndian(const char* bytes, int count) {
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i) {
        value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    }
    return value;
}

}  // namespace

std::optional<AtomExtent> AtomReader::ReadHeader(std::uint64_t offset, std::uint64_t limit,
                                                 int level) const {
    // Sized for the 16-byte header, but the last 8 bytes are read only when the size field is 1.
    char header[kLargeHeaderBytes];
    // The order matters: offset > limit is tested before limit - offset, which would otherwise
    // wrap around as unsigned.
    if (level > kDeepestLevel || offset > limit || limit - offset < kHeaderBytes ||
        !read_(offset, header, kHeaderBytes)) {
        return std::nullopt;
    }
    AtomExtent atom;
    atom.type = static_cast<AtomType>(BigEndian(header + 4, 4));
    atom.start = offset;
    atom.level = level;
    std::uint64_t size = BigEndian(header, 4);
    std::uint64_t headerBytes = kHeaderBytes;
    if (size == kLargeSize) {
        if (limit - offset < kLargeHeaderBytes ||
            !read_(offset + kHeaderBytes, header + kHeaderBytes, kHeaderBytes)) {
            return std::nullopt;
        }
        size = BigEndian(header + kHeaderBytes, 8);
        headerBytes = kLargeHeaderBytes;
    }
    atom.bodyStart = offset + headerBytes;
    atom.end = limit;
    // At offset 100 with limit 1000: size 0 gives ToTheEnd, 4 gives NoSize, 1200 gives CutShort,
    // and 200 gives end 300. All but the last keep end at limit. A 64-bit size of 0 falls to
    // NoSize.
    if (headerBytes == kHeaderBytes && size == kSizeToTheEnd) {
        atom.fit = AtomFit::ToTheEnd;
    } else if (size < headerBytes) {
        atom.fit = AtomFit::NoSize;
    } else if (size > limit - offset) {
        atom.fit = AtomFit::CutShort;
    } else {
        atom.end = offset + size;
    }
    return atom;
}

bool AtomReader::AnyAtom(std::uint64_t start, std::uint64_t limit, int level,
                         const std::function<bool(const AtomExtent&)>& found) const {
    std::uint64_t at = start;
    // A ToTheEnd atom ends at limit, so the walk stops after it.
    for (int count = 0; count < kMostAtomsPerLevel && at < limit; ++count) {
        const std::optional<AtomExtent> atom = ReadHeader(at, limit, level);
        // A CutShort or NoSize atom leaves no trustworthy place for the next header, so the walk
        // ends as false.
        if (!atom || !atom->IsWhole()) {
            return false;
        }
        if (found(*atom)) {
            return true;
        }
        at = atom->end;
    }
    return false;
}

bool AtomReader::AnyChild(const AtomExtent& parent,
                          const std::function<bool(const AtomExtent&)>& found) const {
    return AnyAtom(parent.bodyStart, parent.end, parent.level + 1, found);
}

bool AtomReader::BodyIs(const AtomExtent& atom, std::string_view text) const {
    if (atom.end - atom.bodyStart != text.size()) {
        return false;
    }
    std::string body(text.size(), '\0');
    return read_(atom.bodyStart, body.data(), body.size()) && body == text;
}

}  // namespace tarnwick::atoms
