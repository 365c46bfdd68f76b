// What the entry point makes of its arguments.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What the user asked of the program.
enum class Request {
    Repair,         // four positional arguments or more
    Usage,          // fewer: the usage line, as the program has always answered
    Help,           // --help or -h
    Version,        // --version
    UnknownOption,  // an option the program does not know; nothing is read or written
};

// The arguments as the program reads them. Options may stand anywhere before "--"; an argument
// that begins with "-" and a letter, or with "--" and more, is an option. Everything else ("-",
// numbers such as "-5", names such as "./-take.mov") and everything after "--" is positional,
// in the order given.
struct CommandLine {
    Request request = Request::Usage;
    bool selfContained = false;  // --self-contained or -s: the movie holds the frames itself
    std::vector<std::string> positionals;
    std::string unknownOption;  // the option that made the request UnknownOption
};

// Reads the arguments that follow the program's name. The first of --help, --version and an
// unknown option decides the request, as it would stop a getopt loop.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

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
