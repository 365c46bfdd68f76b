// The program's arguments as UTF-8, the form in which the tool hands paths on.
#pragma once

#include <string>
#include <vector>

// The arguments main received, as UTF-8 texts. On Linux they are used as they are; on Windows
// they are read again from the process's UTF-16 command line, since the 8-bit ones come in the
// process's code page, which is UTF-8 only from Windows 10 version 1903 on.
std::vector<std::string> ReadUtf8Arguments(int argc, char** argv);

// Those texts in the shape of main's argc and argv, for the entry point to read instead.
class Utf8Arguments {
  public:
    Utf8Arguments(int argc, char** argv);

    Utf8Arguments(const Utf8Arguments&) = delete;
    Utf8Arguments& operator=(const Utf8Arguments&) = delete;

    int count() const { return static_cast<int>(texts_.size()); }
    // count() texts followed by a null pointer; they live as long as this object.
    char** values() { return values_.data(); }

  private:
    std::vector<std::string> texts_;
    std::vector<char*> values_;
};
