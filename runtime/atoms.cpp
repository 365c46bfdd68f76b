/*
 * Builds a tree of atoms in which each Atom owns one body through a unique_ptr. BytesBody holds
 * its bytes, while ContainerBody sums its children's sizes once when it is built. So any atom's
 * Size is known before WriteTo streams its header and then its body, recursing through the
 * children. Atom writes Fitted headers only; Wide headers come from direct WriteAtomHeader calls.
 */
#include "runtime/atoms.h"

#include <limits>

namespace tarnwick::runtime {
namespace {

constexpr std::uint64_t kHeaderSize = 8;
constexpr std::uint64_t kWideHeaderSize = 16;
constexpr std::uint32_t kWideSizeFollows = 1;

class BytesBody : public AtomBody {
  public:
    explicit BytesBody(std::string bytes) : bytes_(std::move(bytes)) {}
    std::uint64_t Size() const override { return bytes_.size(); }
    void WriteTo(BigEndianWriter& out) const override { out.Text(bytes_); }

  private:
    std::string bytes_;
};

class ContainerBody : public AtomBody {
  public:
    // The children are moved in and never changed, so the size summed here stays correct.
    explicit ContainerBody(std::vector<Atom> children) : children_(std::move(children)) {
        for (const Atom& child : children_) {
            size_ += child.Size();
        }
    }
    std::uint64_t Size() const override { return size_; }
    void WriteTo(BigEndianWriter& out) const override {
        for (const Atom& child : children_) {
            child.WriteTo(out);
        }
    }

  private:
    std::vector<Atom> children_;
    std::uint64_t size_ = 0;
};

}  // namespace

std::uint64_t AtomHeaderSize(std::uint64_t bodySize, SizeField field) {
    // The 8-byte header plus the body must fit 32 bits. A body of 4294967287 bytes gives
    // 4294967295 and keeps 8 bytes; one more byte needs the 16-byte header.
    const bool fits = bodySize <= std::numeric_limits<std::uint32_t>::max() - kHeaderSize;
    return field == SizeField::Fitted && fits ? kHeaderSize : kWideHeaderSize;
}

void WriteAtomHeader(BigEndianWriter& out, std::uint32_t type, std::uint64_t bodySize,
                     SizeField field) {
    const std::uint64_t headerSize = AtomHeaderSize(bodySize, field);
    if (headerSize == kHeaderSize) {
        out.U32(static_cast<std::uint32_t>(headerSize + bodySize));
        out.U32(type);
        return;
    }
    // A size word of 1 says a 64-bit size follows the type; that size counts the 16-byte header
    // too.
    out.U32(kWideSizeFollows);
    out.U32(type);
    out.U64(headerSize + bodySize);
}

void PutVersionAndFlags(BigEndianWriter& out, std::uint32_t flags) {
    out.U8(0);
    // Writes a version byte of 0, then bits 16–23 and bits 0–15 of the flags; bits above 23 are
    // dropped.
    out.U8(static_cast<std::uint8_t>(flags >> 16));
    out.U16(static_cast<std::uint16_t>(flags));
}

std::uint64_t Atom::Size() const {
    const std::uint64_t bodySize = body_->Size();
    return AtomHeaderSize(bodySize, SizeField::Fitted) + bodySize;
}

void Atom::WriteTo(BigEndianWriter& out) const {
    WriteAtomHeader(out, type_, body_->Size(), SizeField::Fitted);
    body_->WriteTo(out);
}

Atom LeafAtom(std::uint32_t type, std::string bytes) {
    return Atom(type, std::make_unique<BytesBody>(std::move(bytes)));
}

Atom ContainerAtom(std::uint32_t type, std::vector<Atom> children) {
    return Atom(type, std::make_unique<ContainerBody>(std::move(children)));
}

}  // namespace tarnwick::runtime
