#include "runtime/movie_mark.h"

#include <cstdint>
#include <limits>
#include <optional>

#include "runtime/atom_types.h"

namespace tarnwick::runtime {
namespace {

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
std::optional<AtomExtent> ReadAtom(SourceFile& file, std::uint64_t offset, std::uint64_t limit) {
    unsigned char header[16];
    if (offset > limit || limit - offset < 8 ||
        file.ReadAt(offset, reinterpret_cast<char*>(header), 8) != noErr) {
        return std::nullopt;
    }
    std::uint64_t size = BigEndian(header, 4);
    std::uint64_t headerSize = 8;
    if (size == 1) {  // a 64-bit size follows the type
        if (limit - offset < 16 ||
            file.ReadAt(offset + 8, reinterpret_cast<char*>(header + 8), 8) != noErr) {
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

// The first atom of type among those laid one after another in [start, end).
std::optional<AtomExtent> FindAtom(SourceFile& file, std::uint64_t start, std::uint64_t end,
                                   OSType type) {
    std::uint64_t at = start;
    for (int count = 0; count < kMostAtomsPerLevel && at < end; ++count) {
        const std::optional<AtomExtent> atom = ReadAtom(file, at, end);
        if (!atom || atom->type == type) {
            return atom;
        }
        at = atom->end;
    }
    return std::nullopt;
}

}  // namespace

bool CarriesMovieMark(SourceFile& file) {
    // The file's size is not asked: a read past its end fails.
    const std::uint64_t fileEnd = std::numeric_limits<std::uint64_t>::max();
    const std::optional<AtomExtent> fileType = ReadAtom(file, 0, fileEnd);
    if (!fileType || fileType->type != kFileTypeAtom) {
        return false;
    }
    const std::optional<AtomExtent> movie = FindAtom(file, fileType->end, fileEnd, kMovieAtom);
    const std::optional<AtomExtent> userData =
        movie ? FindAtom(file, movie->bodyStart, movie->end, kUserDataAtom) : std::nullopt;
    const std::optional<AtomExtent> mark =
        userData ? FindAtom(file, userData->bodyStart, userData->end, kMovieMarkType)
                 : std::nullopt;
    if (!mark || mark->end - mark->bodyStart != kMovieMarkText.size()) {
        return false;
    }
    std::string text(kMovieMarkText.size(), '\0');
    return file.ReadAt(mark->bodyStart, text.data(), text.size()) == noErr &&
           text == kMovieMarkText;
}

bool IsMarkedMovie(const std::string& path) {
    const std::unique_ptr<SourceFile> file = OpenRegularFile(path);
    return file != nullptr && CarriesMovieMark(*file);
}

}  // namespace tarnwick::runtime
