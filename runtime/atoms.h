// QuickTime File Format atoms, built as a tree whose sizes are known before anything is written,
// then streamed out.
//
// Small atoms hold their bytes. The sample tables work theirs out as they are written, so a
// large table is never held in memory. An atom's header carries its size in 32 bits, or in 64
// bits when the atom is larger than that or was made wide (SizeField::Wide).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "runtime/big_endian.h"

namespace tarnwick::runtime {

// How wide an atom's size is written. Fitted takes 32 bits while the atom fits them. Wide always
// takes 64 bits (size 1, the type, then the size), for an atom whose header is written before
// its size is known and rewritten once it is, in place.
enum class SizeField { Fitted, Wide };

// The bytes of the header of an atom whose body has bodySize bytes.
std::uint64_t AtomHeaderSize(std::uint64_t bodySize, SizeField field);
void WriteAtomHeader(BigEndianWriter& out, std::uint32_t type, std::uint64_t bodySize,
                     SizeField field);

// A full atom's body begins with its version, 0 for every atom made here, and 24 bits of flags.
void PutVersionAndFlags(BigEndianWriter& out, std::uint32_t flags = 0);
constexpr std::uint64_t kVersionAndFlagsSize = 4;

class AtomBody {
  public:
    virtual ~AtomBody() = default;
    virtual std::uint64_t Size() const = 0;
    virtual void WriteTo(BigEndianWriter& out) const = 0;
};

class Atom {
  public:
    Atom(std::uint32_t type, std::unique_ptr<AtomBody> body)
        : type_(type), body_(std::move(body)) {}

    std::uint64_t Size() const;
    void WriteTo(BigEndianWriter& out) const;

  private:
    std::uint32_t type_;
    std::unique_ptr<AtomBody> body_;
};

// An atom holding bytes made in memory.
Atom LeafAtom(std::uint32_t type, std::string bytes);
// An atom holding other atoms, in order.
Atom ContainerAtom(std::uint32_t type, std::vector<Atom> children);

// A small atom whose bytes fill writes.
template <typename Fill>
Atom SmallAtom(std::uint32_t type, Fill&& fill) {
    std::string bytes;
    StringSink sink(bytes);
    BigEndianWriter out(sink);
    fill(out);
    return LeafAtom(type, std::move(bytes));
}

// A small full atom: version 0, the flags, then what fill writes.
template <typename Fill>
Atom SmallFullAtom(std::uint32_t type, std::uint32_t flags, Fill&& fill) {
    return SmallAtom(type, [&](BigEndianWriter& out) {
        PutVersionAndFlags(out, flags);
        fill(out);
    });
}

}  // namespace tarnwick::runtime
