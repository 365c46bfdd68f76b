/*
 * Makes and detects the tool's marks in a QuickTime file. ToolMarkAtom builds the top-level 'free'
 * atom that carries kToolMarkText. CarriesMovieMark accepts a file only when its first atom is a
 * whole file type atom, then searches the top-level atoms after it for that atom or for a movie
 * atom whose user data holds the runtime's item.
 */
#include "movie/movie_mark.h"

#include <limits>
#include <optional>

#include "atoms/atom_reader.h"
#include "platform/file_places.h"

namespace {

using tarnwick::atoms::AtomExtent;
using tarnwick::atoms::AtomReader;
using tarnwick::atoms::kFileTypeAtom;
using tarnwick::atoms::kFreeAtom;
using tarnwick::atoms::kMovieAtom;
using tarnwick::atoms::kUserDataAtom;

// The runtime's mark: an item of the movie atom's user data.
bool HoldsRuntimeMark(const AtomReader& atoms, const AtomExtent& movie) {
    // Two nested searches: any 'udta' child of the movie atom, then any item in it of the mark's
    // type whose body is the mark text.
    return atoms.AnyChild(movie, [&](const AtomExtent& userData) {
        return userData.type == kUserDataAtom &&
               atoms.AnyChild(userData, [&](const AtomExtent& item) {
                   return item.type == kMovieMarkType && atoms.BodyIs(item, kMovieMarkText);
               });
    });
}

}  // namespace

std::string ToolMarkAtom() {
    // Eight header bytes (size, then type) followed by the text: 8 + 24 = 32 for the tool's mark.
    const std::uint32_t size = static_cast<std::uint32_t>(8 + kToolMarkText.size());
    std::string atom;
    for (const std::uint32_t word : {size, kFreeAtom}) {
        // Most significant byte first, so a size of 32 is written 00 00 00 20.
        for (int shift = 24; shift >= 0; shift -= 8) {
            atom += static_cast<char>((word >> shift) & 0xFF);
        }
    }
    return atom + std::string(kToolMarkText);
}

bool CarriesMovieMark(const tarnwick::platform::ReadAllAtFunction& read) {
    const AtomReader atoms(read);
    // The file's size is not asked: a read past its end fails.
    const std::uint64_t fileEnd = std::numeric_limits<std::uint64_t>::max();
    const std::optional<AtomExtent> fileType = atoms.ReadHeader(0, fileEnd);
    // A file that does not open with a complete 'ftyp' atom is rejected before any other atom is
    // read.
    if (!fileType || !fileType->IsWhole() || fileType->type != kFileTypeAtom) {
        return false;
    }
    return atoms.AnyAtom(fileType->end, fileEnd, 0, [&](const AtomExtent& atom) {
        return (atom.type == kFreeAtom && atoms.BodyIs(atom, kToolMarkText)) ||
               (atom.type == kMovieAtom && HoldsRuntimeMark(atoms, atom));
    });
}
