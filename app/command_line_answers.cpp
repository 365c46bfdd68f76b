/*
 * Turns a parsed command line's request into printed text and an exit status, the answer the entry
 * point gives instead of running a repair. Help and version go to standard output with status 0.
 * An unknown option or an unreadable value goes to standard error, followed by the usage line,
 * with status 2. Every other request prints the usage line on standard output with status 0.
 */
#include "app/command_line_answers.h"

#include <cstdio>

namespace {

// The usage line; --help opens with it too. The Windows program keeps the line it has had since
// its first version; elsewhere the line names the program and a path as a user there types them.
#ifdef _WIN32
constexpr const char* kUsageLine =
    "Usage: Tarnwick.exe 2048 1152 25000 c:path\\bad_movie.mov (width height fps path)\n";
#else
constexpr const char* kUsageLine =
    "Usage: tarnwick 2048 1152 25000 path/bad_movie.mov (width height fps path)\n";
#endif

// Printed right after kUsageLine, so it begins with the argument list rather than a usage line of
// its own.
constexpr const char* kHelp =
    "Rescues the frames of a damaged QuickTime movie into a new movie.\n"
    "Arguments: [OPTION]... WIDTH HEIGHT FPSx1000 PATH [MOVIE]\n"
    "  WIDTH HEIGHT          frame size, used when the frame header does not give it\n"
    "  FPSx1000              frame rate times 1000: 25000, 23976, ... (else 24 fps)\n"
    "  PATH                  the damaged movie, only ever read\n"
    "  MOVIE                 the new movie's path, or a folder for it (without it:\n"
    "                        beside PATH, its name cut before the last dot, followed\n"
    "                        by -new.mov); only a movie this tool made is replaced;\n"
    "                        needed when PATH is a device\n"
    "  -s, --self-contained  the new movie holds the frames, not references to PATH\n"
    "      --sound RATE:CHANNELS:FORMAT\n"
    "                        the take's sound is in this format (FORMAT s16be,\n"
    "                        s16le, s24be, s24le, s32be, s32le, f32be or f32le);\n"
    "                        without it the format is told from the bytes;\n"
    "                        several tracks are each their own track, and sound\n"
    "                        that began late starts at its own time\n"
    "      --no-sound        rescue the pictures only\n"
    "      --thorough        on a failing card, try every piece of an unreadable\n"
    "                        run once, not only probes (slower)\n"
    "  -h, --help            print this help\n"
    "      --version         print the name and version\n"
    "  --                    no options after it (or name a file ./-name)\n"
    "Exit status: 0; 1 after an ERROR: line; 2 after an unknown option, a bad value\n"
    "or a device as PATH without MOVIE; 130, 143 or 129 when Ctrl+C, SIGTERM or\n"
    "SIGHUP stopped the scan.\n"
    "The manual: man tarnwick\n";

}  // namespace

int AnswerCommandLine(const CommandLine& command) {
    switch (command.request) {
        case Request::Help:
            std::fputs(kUsageLine, stdout);
            std::fputs(kHelp, stdout);
            return 0;
        case Request::Version:
            // TARNWICK_VERSION is joined to the literal at compile time, so it must expand to a
            // string literal; puts adds the newline.
            std::puts("tarnwick " TARNWICK_VERSION);
            return 0;
        case Request::UnknownOption:
            std::fprintf(stderr, "Unknown option: %s\n", command.unknownOption.c_str());
            std::fputs(kUsageLine, stderr);
            return 2;
        case Request::BadValue:
            // unknownOption carries the value with its option: "--sound x" when the value came as
            // the next argument, "--sound=x" as typed, or just "--sound" when no argument followed
            // it.
            std::fprintf(stderr, "Bad value: %s (RATE:CHANNELS:FORMAT, e.g. 48000:2:s16be)\n",
                         command.unknownOption.c_str());
            std::fputs(kUsageLine, stderr);
            return 2;
        // Repair shares the Usage answer, so a call with a repair request still prints the usage
        // line and returns 0.
        case Request::Usage:
        case Request::Repair:
            break;
    }
    std::fputs(kUsageLine, stdout);
    return 0;
}
