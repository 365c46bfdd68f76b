// Tarnwick: rescues the frames of a damaged QuickTime movie into a reference movie beside it, or
// where the optional fifth argument says (a card that cannot be written to); with
// --self-contained the movie holds copies of the frames instead.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "app/command_line.h"
#include "app/movie_repair.h"
#include "app/utf8_arguments.h"

namespace {

// Takes --self-contained (or -s) out of the arguments wherever it stands before "--"; true when
// it was given.
bool TakeSelfContainedOption(int& argc, char** argv) {
    bool given = false;
    int kept = 1;
    int i = 1;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (std::strcmp(argv[i], "--self-contained") == 0 || std::strcmp(argv[i], "-s") == 0) {
            given = true;
        } else {
            argv[kept++] = argv[i];
        }
    }
    for (; i < argc; ++i) {
        argv[kept++] = argv[i];
    }
    argc = kept;
    return given;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef SIGPIPE
    // A console that goes away, a pipe closed early, never stops the rescue: the lines are lost,
    // the movie is still stored.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    Utf8Arguments arguments(argc, argv);
    argc = arguments.count();
    argv = arguments.values();
    const MovieKind kind =
        TakeSelfContainedOption(argc, argv) ? MovieKind::SelfContained : MovieKind::Reference;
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

    auto job = std::make_unique<CMovieRepair>(kind);
    job->ProcessQT(sourcePath, outputPath.c_str(), width, height, frameRate);
    return job->ReportedError() ? 1 : 0;
}
