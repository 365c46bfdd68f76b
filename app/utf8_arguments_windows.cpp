#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>

#include "app/utf8_arguments.h"
#include "platform/wide_text.h"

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
        texts.push_back(tarnwick::platform::Utf8FromWide(wide[i]));
    }
    LocalFree(wide);
    return texts;
}
