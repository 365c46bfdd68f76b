#include "app/utf8_arguments.h"

// A path argument is the file's name byte for byte, as the system stores it.
std::vector<std::string> ReadUtf8Arguments(int argc, char** argv) {
    return {argv, argv + argc};
}
