#include "movie/movie_mark.h"

#include <limits>
#include <optional>

namespace {

constexpr OSType kFileTypeAtom = FourCharCode('f', 't', 'y', 'p');
constexpr OSType kMovieAtom = FourCharCode('m', 'o', 'o', 'v');
constexpr OSType kUserDataAtom = FourCharCode('u', 'd', 't', 'a');
constexpr OSType kFreeAtom = FourCharCode('f', 'r', 'e', 'e');

// More atoms than a movie of ours has at any level; a file that needs more to reach the mark is
// another kind of file.
constexpr int kMostAtomsPerLevel = 64;

struct AtomExtent {
    OSType type = 0;
    std::uint64_t bodyStart = 0;
    std::uint64_t end = 0;
};

std::uint64_t BigEndian(const unsigned char* bytes, int count) {
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i) {
        value = (value << 8) | bytes[i];
    }
    return value;
}

// The atom that starts at offset and must end by limit, the end of what holds it; nothing when
// its header cannot be read or its size cannot be.
std::optional<AtomExtent> ReadAtom(const FileRead& read, std::uint64_t offset,
                                   std::uint64_t limit) {
    unsigned char header[16];
    if (offset > limit || limit - offset < 8 || !read(offset, reinterpret_cast<char*>(header), 8)) {
        return std::nullopt;
    }
    std::uint64_t size = BigEndian(header, 4);
    std::uint64_t headerSize = 8;
    if (size == 1) {  // a 64-bit size follows the type
        if (limit - offset < 16 || !read(offset + 8, reinterpret_cast<char*>(header + 8), 8)) {
            return std::nullopt;
        }
        size = BigEndian(header + 8, 8);
        headerSize = 16;
    } else if (size == 0) {  // the atom runs to the end of what holds it
        size = limit - offset;
    }
    if (size < headerSize || size > limit - offset) {
        return std::nullopt;
    }
    return AtomExtent{static_cast<OSType>(BigEndian(header + 4, 4)), offset + headerSize,
                      offset + size};
}

// Whether the atom's body is exactly text.
bool HoldsText(const FileRead& read, const AtomExtent& atom, std::string_view text) {
    if (atom.end - atom.bodyStart != text.size()) {
        return false;
    }
    std::string body(text.size(), '\0');
    return read(atom.bodyStart, body.data(), body.size()) && body == text;
}

// Walks the atoms laid one after another in [start, end) until found answers true for one.
bool AnyAtom(const FileRead& read, std::uint64_t start, std::uint64_t end,
             const std::function<bool(const AtomExtent&)>& found) {
    std::uint64_t at = start;
    for (int count = 0; count < kMostAtomsPerLevel && at < end; ++count) {
        const std::optional<AtomExtent> atom = ReadAtom(read, at, end);
        if (!atom) {
            return false;
        }
        if (found(*atom)) {
            return true;
        }
        at = atom->end;
    }
    return false;
}

// The runtime's mark: an item of the movie atom's user data.
bool HoldsRuntimeMark(const FileRead& read, const AtomExtent& movie) {
    return AnyAtom(read, movie.bodyStart, movie.end, [&](const AtomExtent& userData) {
        return userData.type == kUserDataAtom &&
               AnyAtom(read, userData.bodyStart, userData.end, [&](const AtomExtent& item) {
                   return item.type == kMovieMarkType && HoldsText(read, item, kMovieMarkText);
               });
    });
}

}  // namespace

std::string ToolMarkAtom() {
    const std::uint32_t size = static_cast<std::uint32_t>(8 + kToolMarkText.size());
    std::string atom;
    for (const std::uint32_t word : {size, kFreeAtom}) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            atom += static_cast<char>((word >> shift) & 0xFF);
        }
    }
    return atom + std::string(kToolMarkText);
}

bool CarriesMovieMark(const FileRead& read) {
    // The file's size is not asked: a read past its end fails.
    const std::uint64_t fileEnd = std::numeric_limits<std::uint64_t>::max();
    const std::optional<AtomExtent> fileType = ReadAtom(read, 0, fileEnd);
    if (!fileType || fileType->type != kFileTypeAtom) {
        return false;
    }
    return AnyAtom(read, fileType->end, fileEnd, [&](const AtomExtent& atom) {
        return (atom.type == kFreeAtom && HoldsText(read, atom, kToolMarkText)) ||
               (atom.type == kMovieAtom && HoldsRuntimeMark(read, atom));
    });
}
