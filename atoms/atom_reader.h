// The one reader of the QuickTime File Format's atoms in a file: it walks them by their sizes and
// reads their headers, and a body only where asked.
//
// An atom is a 32-bit big-endian size that counts its own header, then its four-character type,
// then its body. A size of 1 says that a 64-bit size follows the type (a header of 16 bytes); a
// size of 0, that the atom runs to the end of what holds it (the file, or its parent).
//
// Promises:
// - a walk reads only the headers of the atoms it passes: a file of any size costs a few small
//   reads;
// - a walk stops at the first header that does not read as a whole atom's, and after
//   kMostAtomsPerLevel atoms of one level: a file of another kind is never read through;
// - nothing deeper than kDeepestLevel is walked, however the sizes nest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "atoms/atom_types.h"
#include "platform/file_reads.h"

namespace tarnwick::atoms {

using platform::ReadAllAtFunction;

// More atoms than a movie of ours has at any level: a file that needs more is another kind.
inline constexpr int kMostAtomsPerLevel = 64;
// Deeper than any atom a movie of ours holds: the file's top level is level 0.
inline constexpr int kDeepestLevel = 12;

// How an atom's size fits what holds it.
enum class AtomFit {
    Whole,     // it ends where its size says, within what holds it
    ToTheEnd,  // its size is 0: it runs to the end of what holds it
    CutShort,  // its size runs past the end of what holds it: it was cut short there
    NoSize,    // its size is less than its own header: it says nothing of where the atom ends
};

// One atom as its header places it. Where its size does not place its end (all but Whole), the
// end is that of what holds it.
struct AtomExtent {
    AtomType type = 0;
    std::uint64_t start = 0;      // its header's first byte
    std::uint64_t bodyStart = 0;  // the first byte after its 8- or 16-byte header
    std::uint64_t end = 0;
    int level = 0;
    AtomFit fit = AtomFit::Whole;

    bool IsWhole() const { return fit == AtomFit::Whole || fit == AtomFit::ToTheEnd; }
};

class AtomReader {
  public:
    explicit AtomReader(ReadAllAtFunction read) : read_(std::move(read)) {}

    // The atom whose header starts at offset, in what holds it up to limit; nothing where its
    // header cannot be read whole before limit (or at all: the file ends, a read fails) or level
    // is deeper than kDeepestLevel.
    std::optional<AtomExtent> ReadHeader(std::uint64_t offset, std::uint64_t limit,
                                         int level = 0) const;

    // Hands the atoms laid one after another from start up to limit, at level, to found until it
    // answers true for one: true then. False when the walk ends first: at limit, at an atom that
    // is not whole, or after kMostAtomsPerLevel atoms.
    bool AnyAtom(std::uint64_t start, std::uint64_t limit, int level,
                 const std::function<bool(const AtomExtent&)>& found) const;
    // The same over the atoms that parent's body holds, one level deeper.
    bool AnyChild(const AtomExtent& parent,
                  const std::function<bool(const AtomExtent&)>& found) const;

    // Whether the atom's body is exactly text (read only when the lengths agree).
    bool BodyIs(const AtomExtent& atom, std::string_view text) const;

  private:
    ReadAllAtFunction read_;
};

}  // namespace tarnwick::atoms
