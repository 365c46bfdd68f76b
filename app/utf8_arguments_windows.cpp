#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>

#include "app/utf8_arguments.h"

namespace {

std::string Utf8FromWide(const wchar_t* wide) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1) {
        return {};
    }
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8.data(), length, nullptr, nullptr);
    utf8.resize(static_cast<std::size_t>(length - 1));
    return utf8;
}

}  // namespace

// The UTF-16 command line holds every character the user typed; the 8-bit arguments lose those
// that the ANSI code page lacks. Should the command line not split, the 8-bit ones are the best
// there are.
std::vector<std::string> ReadUtf8Arguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) {
        return {argv, argv + argc};
    }
    std::vector<std::string> texts;
    for (int i = 0; i < count; ++i) {
        texts.push_back(Utf8FromWide(wide[i]));
    }
    LocalFree(wide);
    return texts;
}
