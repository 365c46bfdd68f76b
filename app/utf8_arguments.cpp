/*
 * Holds UTF-8 argument texts plus an argv-style, null-ended pointer array into them.
 */
#include "app/utf8_arguments.h"

Utf8Arguments::Utf8Arguments(int argc, char** argv) : texts_(ReadUtf8Arguments(argc, argv)) {
    for (std::string& text : texts_) {
        values_.push_back(text.data());
    }
    values_.push_back(nullptr);
}
