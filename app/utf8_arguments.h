// The program's arguments as UTF-8, the form in which the tool hands paths on.
#pragma once

#include <string>
#include <vector>

// The arguments main received, as UTF-8 texts. On Linux they are used as they are; on Windows
// they are read again from the process's UTF-16 command line, since the 8-bit ones come in the
// process's code page, which is UTF-8 only from Windows 10 version 1903 on.
std::vector<std::string> ReadUtf8Arguments(int argc, char** argv);
