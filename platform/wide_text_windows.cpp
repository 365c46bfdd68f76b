/*
 * Each conversion runs twice, first to measure and then to fill a buffer of that length.
 */
#include <windows.h>

#include "platform/wide_text.h"

namespace tarnwick::platform {

std::wstring WideFromUtf8(std::string_view text) {
    const int size = static_cast<int>(text.size());
    // Empty input skips the measuring call, and MB_ERR_INVALID_CHARS makes invalid UTF-8 measure
    // 0, so both cases yield empty text.
    const int length = size == 0 ? 0
                                 : MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                                       size, nullptr, 0);
    if (length <= 0) {
        return {};
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), length);
    return wide;
}

std::string Utf8FromWide(const wchar_t* text) {
    // A length of -1 counts the terminator: a result of 1 means empty text, and the resize drops
    // the terminator.
    const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1) {
        return {};
    }
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), length, nullptr, nullptr);
    utf8.resize(static_cast<std::size_t>(length - 1));
    return utf8;
}

}  // namespace tarnwick::platform
