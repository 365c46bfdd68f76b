// QuickTime File Format atoms as bytes, for tests that lay out a movie's atoms by hand or read a
// stored movie's back: big-endian numbers, an atom from its type and body, a word and a type at
// an offset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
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

}  // namespace tarnwick::test
