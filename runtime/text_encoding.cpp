/*
 * Converts text between encodings by hand. Mac OS Roman bytes become UTF-8 through a 128-entry
 * table for the high half. UTF-8 is checked for well-formedness, or turned into UTF-16. Both
 * checking and conversion share Utf8SequenceLength, so a sequence is decoded only when it was
 * judged well formed. Otherwise a byte is taken alone.
 */
#include "runtime/text_encoding.h"

#include <array>
#include <cstdint>

namespace tarnwick::runtime {
namespace {

// Unicode characters of the Mac OS Roman bytes 0x80 to 0xFF.
constexpr std::array<char16_t, 128> kMacRomanHighHalf = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1,  // 0x80
    0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8,  // 0x88
    0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,  // 0x90
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC,  // 0x98
    0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF,  // 0xA0
    0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,  // 0xA8
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211,  // 0xB0
    0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8,  // 0xB8
    0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB,  // 0xC0
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153,  // 0xC8
    0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA,  // 0xD0
    0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,  // 0xD8
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,  // 0xE0
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4,  // 0xE8
    0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,  // 0xF0
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,  // 0xF8
};

// Only values up to 0xFFFF arrive here, so at most three bytes are needed. For example, 0x00A9
// gives 0xC2 (0xC0 | 2) and then 0xA9 (0x80 | 0x29).
void AppendUtf8(std::string& out, char16_t character) {
    if (character < 0x80) {
        out += static_cast<char>(character);
    } else if (character < 0x800) {
        out += static_cast<char>(0xC0 | (character >> 6));
        out += static_cast<char>(0x80 | (character & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (character >> 12));
        out += static_cast<char>(0x80 | ((character >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (character & 0x3F));
    }
}

// Length of the well-formed sequence that starts at text[at], or 0 when it is malformed.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at) {
    // Callers pass at < text.size(), so reading the lead byte is in range.
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[at + i]); };
    const std::uint8_t lead = byte(0);
    std::size_t length;
    std::uint8_t low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // For example, E0 80 80 is rejected here because its second byte is below 0xA0.
        low = lead == 0xE0 ? 0xA0 : 0x80;   // no overlong forms
        high = lead == 0xED ? 0x9F : 0xBF;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;   // no overlong forms
        high = lead == 0xF4 ? 0x8F : 0xBF;  // nothing beyond U+10FFFF
    } else {
        // Continuation bytes, C0, C1 and F5 to FF never start a sequence.
        return 0;
    }
    // The length check comes first, so a truncated sequence at the end never reads past the text.
    if (at + length > text.size() || byte(1) < low || byte(1) > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
            return 0;
        }
    }
    return length;
}

}  // namespace

bool IsWellFormedUtf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = Utf8SequenceLength(text, at);
        if (length == 0) {
            return false;
        }
        at += length;
    }
    return true;
}

std::string Utf8FromMacRoman(std::string_view text) {
    std::string out;
    // This is only a lower bound: high bytes expand to two or three UTF-8 bytes.
    out.reserve(text.size());
    for (char c : text) {
        const auto byte = static_cast<std::uint8_t>(c);
        AppendUtf8(out, byte < 0x80 ? char16_t{byte} : kMacRomanHighHalf[byte - 0x80]);
    }
    return out;
}

std::u16string Utf16FromUtf8(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = Utf8SequenceLength(text, at);
        const auto lead = static_cast<std::uint8_t>(text[at]);
        // A length of 1 (ASCII) and a length of 0 (malformed) both take one byte as its own value.
        if (length <= 1) {
            out += char16_t{lead};  // ASCII, or a stray byte taken as Latin-1
            at += 1;
            continue;
        }
        // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for lengths 2, 3
        // and 4.
        char32_t character = lead & (0xFF >> (length + 1));
        for (std::size_t i = 1; i < length; ++i) {
            character = (character << 6) | (static_cast<std::uint8_t>(text[at + i]) & 0x3F);
        }
        if (character < 0x10000) {
            out += static_cast<char16_t>(character);
        } else {
            // For example, U+1F600 minus 0x10000 is 0xF600, which gives D83D and DE00.
            character -= 0x10000;
            out += static_cast<char16_t>(0xD800 | (character >> 10));
            out += static_cast<char16_t>(0xDC00 | (character & 0x3FF));
        }
        at += length;
    }
    return out;
}

}  // namespace tarnwick::runtime
