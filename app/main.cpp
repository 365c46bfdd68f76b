// Tarnwick: rescues the frames of a damaged QuickTime movie into a new movie.
//
// The movie lands beside the damaged one, or where the optional fifth argument says (a card that
// cannot be written to). It is a reference movie that points into the damaged one, or with
// --self-contained a movie that holds copies of the frames. The entry point reads the arguments
// and runs one repair job; the job's report gives the exit status.
#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/command_line_answers.h"
#include "app/movie_repair.h"
#include "app/repair_report.h"
#include "app/standard_descriptors.h"
#include "app/utf8_arguments.h"

int main(int argc, char** argv) {
    if (!HoldClosedStandardDescriptors()) {
        RepairReport::NoNullDevice();
        return 1;
    }
#ifdef SIGPIPE
    // A console that goes away, a pipe closed early, never stops the rescue: the lines are lost,
    // the movie is still stored.
    std::signal(SIGPIPE, SIG_IGN);
#endif
#ifdef SIGXFSZ
    // A file size limit (`ulimit -f`) smaller than the movie fails the write that passes it
    // (EFBIG), which is told as a full disk is; its signal would end the run with the earlier
    // movie's place half done and the last line cut.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    std::vector<std::string> arguments = ReadUtf8Arguments(argc, argv);
    // The program's own name, absent only when its starter left it out, is no argument.
    if (!arguments.empty()) {
        arguments.erase(arguments.begin());
    }
    const CommandLine command = ParseCommandLine(arguments);
    if (command.request != Request::Repair) {
        return AnswerCommandLine(command);
    }
    const std::vector<std::string>& given = command.positionals;
    std::int32_t width = ParseLenientNumber(given[0].c_str());
    std::int32_t height = ParseLenientNumber(given[1].c_str());
    std::int32_t frameRate = ParseLenientNumber(given[2].c_str());
    const char* sourcePath = given[3].c_str();
    const bool movieNamed = given.size() > 4;
    std::string outputPath =
        movieNamed ? MakeOutputPathAt(sourcePath, given[4]) : MakeOutputPath(sourcePath);

    auto job = std::make_unique<CMovieRepair>(command.selfContained ? MovieKind::SelfContained
                                                                    : MovieKind::Reference);
    job->SetMovieNamed(movieNamed);
    job->SetSound(command.sound, command.statedSound);
    job->SetThorough(command.thorough);
    job->ProcessQT(sourcePath, outputPath.c_str(), width, height, frameRate);
    return job->ExitStatus();
}
