// What the entry point makes of its arguments.
#pragma once

#include <cstdint>
#include <string>

// Reads a decimal integer leniently: leading white space, an optional sign, then digits up to the
// first other character. No digits gives 0; a value beyond 32 bits gives the nearest limit.
std::int32_t ParseLenientNumber(const char* text);

// The path of the new movie, beside the source: the source's file name cut before its last ".",
// followed by "-new.mov". A name without a dot, or whose only dot leads it, keeps all of itself;
// a dot in a folder's name never counts.
std::string MakeOutputPath(const std::string& sourcePath);

// The path of the new movie when the user names one: a folder that exists takes the movie under
// its usual name (as MakeOutputPath names it);
// anything else is the movie's path itself.
std::string MakeOutputPathAt(const std::string& sourcePath, const std::string& givenPath);
