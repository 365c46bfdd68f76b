// Conversions of 8-bit text to UTF-8, and of UTF-8 to UTF-16.
#pragma once

#include <string>
#include <string_view>

namespace tarnwick::runtime {

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or values beyond
// U+10FFFF).
bool IsWellFormedUtf8(std::string_view text);

// Mac OS Roman text as UTF-8: bytes below 0x80 are ASCII, the others map to their Unicode
// characters.
std::string Utf8FromMacRoman(std::string_view text);

// UTF-8 text as UTF-16 (characters beyond U+FFFF as surrogate pairs). Names are bytes on some
// systems, so a byte that begins no well-formed sequence is taken as the Latin-1 character of
// its value (a Latin-1 name, the likeliest such bytes, keeps its characters).
std::u16string Utf16FromUtf8(std::string_view text);

}  // namespace tarnwick::runtime
