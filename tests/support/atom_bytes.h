// QuickTime File Format atoms as bytes, for tests that lay out a movie's atoms by hand or read a
// stored movie's back: big-endian numbers, an atom from its type and body, a word and a type at
// an offset, and a sparse file to hold them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tarnwick::test {

// value in its last `bytes` bytes, most significant first.
inline std::string BigEndian(std::uint64_t value, int bytes) {
    std::string text;
    for (int i = bytes - 1; i >= 0; --i) {
        text += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    return text;
}

// An atom with a 32-bit size: its header, then body.
inline std::string Atom(const std::string& type, const std::string& body) {
    return BigEndian(8 + body.size(), 4) + type + body;
}

inline std::uint32_t U32At(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
           (std::uint32_t{bytes[at + 2]} << 8) | bytes[at + 3];
}

inline std::string TypeAt(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return std::string(bytes.begin() + static_cast<long>(at),
                       bytes.begin() + static_cast<long>(at + 4));
}

// A file of size bytes held as a few pieces with zeros between them, as a sparse file: a file of
// gigabytes costs nothing. It counts the bytes read from it.
class PieceFile {
  public:
    explicit PieceFile(std::uint64_t size, std::map<std::uint64_t, std::string> pieces = {})
        : size_(size), pieces_(std::move(pieces)) {}

    void Put(std::uint64_t at, const std::string& bytes) { pieces_[at] = bytes; }

    // Reads exactly count bytes at offset; false when the file ends first.
    bool ReadAllAt(std::uint64_t offset, char* bytes, std::size_t count) {
        if (offset > size_ || size_ - offset < count) {
            return false;
        }
        std::fill(bytes, bytes + count, '\0');
        for (const auto& [at, piece] : pieces_) {
            for (std::size_t i = 0; i < piece.size(); ++i) {
                if (at + i >= offset && at + i < offset + count) {
                    bytes[at + i - offset] = piece[i];
                }
            }
        }
        bytesRead += count;
        return true;
    }

    std::uint64_t Size() const { return size_; }

    std::uint64_t bytesRead = 0;

  private:
    std::uint64_t size_;
    std::map<std::uint64_t, std::string> pieces_;
};

}  // namespace tarnwick::test
