// Tarnwick: rescues the frames of a damaged QuickTime movie into a reference movie beside it, or
// where the optional fifth argument says (a card that cannot be written to).
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>

#include "app/command_line.h"
#include "app/movie_repair.h"
#include "app/utf8_arguments.h"

int main(int argc, char** argv) {
#ifdef SIGPIPE
    // A console that goes away, a pipe closed early, never stops the rescue: the lines are lost,
    // the movie is still stored.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    Utf8Arguments arguments(argc, argv);
    argc = arguments.count();
    argv = arguments.values();
    if (argc < 5) {
        std::printf(
            "Usage: Tarnwick.exe 2048 1152 25000 c:path\\bad_movie.mov (width height fps path)\n");
        return 0;
    }
    std::int32_t width = ParseLenientNumber(argv[1]);
    std::int32_t height = ParseLenientNumber(argv[2]);
    std::int32_t frameRate = ParseLenientNumber(argv[3]);
    const char* sourcePath = argv[4];
    std::string outputPath =
        argc > 5 ? MakeOutputPathAt(sourcePath, argv[5]) : MakeOutputPath(sourcePath);

    auto job = std::make_unique<CMovieRepair>();
    job->ProcessQT(sourcePath, outputPath.c_str(), width, height, frameRate);
    // A scan the user stopped ends as the signal would have ended it, as shells count: 128 + its
    // number.
    if (job->StopSignal() != 0) {
        return 128 + job->StopSignal();
    }
    return job->ReportedError() ? 1 : 0;
}
