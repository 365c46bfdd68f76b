// UTF-8 text to and from the UTF-16 text of the Windows wide calls (Windows only).
// The wide calls read a name the same on every Windows; the 8-bit ones read it in the process's
// code page, which is UTF-8 only where the program's manifest is honoured (Windows 10 version
// 1903 on).
#pragma once

#include <string>
#include <string_view>

namespace tarnwick::platform {

// Text that is not UTF-8 yields an empty text, which names no file.
std::wstring WideFromUtf8(std::string_view text);

// A character that UTF-8 cannot hold (a lone surrogate) becomes U+FFFD.
std::string Utf8FromWide(const wchar_t* text);

}  // namespace tarnwick::platform
