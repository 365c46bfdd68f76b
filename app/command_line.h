// What the entry point makes of its arguments.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sound/sound_format.h"

// What the user asked of the program.
enum class Request {
    Repair,         // four positional arguments or more
    Usage,          // fewer: the usage line, as the program has always answered
    Help,           // --help or -h
    Version,        // --version
    UnknownOption,  // an option the program does not know; nothing is read or written
    BadValue,       // an option's value it cannot read; nothing is read or written
};

// What becomes of the take's sound.
enum class SoundChoice {
    Search,  // told from the bytes between the frames
    Stated,  // --sound RATE:CHANNELS:FORMAT: that format, checked against the bytes
    None,    // --no-sound
};

// The arguments as the program reads them. Options may stand anywhere before "--"; an argument
// that begins with "-" and a letter, or with "--" and more, is an option. Everything else ("-",
// numbers such as "-5", names such as "./-take.mov") and everything after "--" is positional,
// in the order given.
struct CommandLine {
    Request request = Request::Usage;
    bool selfContained = false;  // --self-contained or -s: the movie holds the frames itself
    bool thorough = false;       // --thorough: every piece of a bad run is tried once
    SoundChoice sound = SoundChoice::Search;
    std::optional<SoundFormat> statedSound;  // with SoundChoice::Stated
    std::vector<std::string> positionals;
    std::string unknownOption;  // the option that made the request UnknownOption or BadValue
};

// Reads the arguments that follow the program's name. The first of --help, --version, an
// unknown option and an option's unreadable value decides the request, as it would stop a getopt
// loop. --sound takes its value as the next argument or after "=".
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
