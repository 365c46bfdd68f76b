// Runs the built tool on a source named through its own standard input ("tarnwick ... /dev/stdin
// < take.mov", or a pipe into it): a name that leads through the process's descriptors is no
// place for a movie, as a device's is not, so without MOVIE the run is refused and nothing is
// written among the device files; with MOVIE a file so named is rescued as the file itself, and
// a pipe is refused with its reason, since a movie refers to its frames by their offset in a
// file. Every run checks that the file behind standard input is left as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "tests/support/repair_expectations.h"
#include "tests/support/temp_files.h"
#include "tests/support/tool_runs.h"

namespace {

namespace fs = std::filesystem;
using namespace tarnwick::test;

constexpr const char* kWithoutMovie =
    "ERROR:  %s is a device: name the folder or file for the movie as the fifth argument "
    "(MOVIE)\n";
constexpr const char* kPipe =
    "ERROR:  Could not open: %s (a pipe or socket: the movie refers to frames by their offset in "
    "a file)\n";

// The shell hands the file on through a pipe, as `cat take.mov | tarnwick ...` does.
const std::vector<std::string> kThroughAPipe = {"sh", "-c", "cat | exec \"$0\" \"$@\""};

TEST(StreamSource, StandardInputAsThePathIsAFileOnlyWithMovie) {
    struct Case {
        const char* source;
        const char* movie;  // the movie's name in MOVIE's folder "rescued"
        bool pipe;          // standard input is a pipe rather than the file itself
        bool movieNamed;
    };
    const Case cases[] = {
        {"/dev/stdin", "stdin-new.mov", false, false},
        {"/dev/stdin", "stdin-new.mov", true, false},
        {"/dev/stdin", "stdin-new.mov", false, true},
        {"/dev/stdin", "stdin-new.mov", true, true},
        {"/dev/fd/0", "0-new.mov", false, false},
        {"/dev/fd/0", "0-new.mov", true, false},
        {"/dev/fd/0", "0-new.mov", false, true},
        {"/dev/fd/0", "0-new.mov", true, true},
        {"/proc/self/fd/0", "0-new.mov", false, false},
        {"/proc/self/fd/0", "0-new.mov", true, false},
        {"/proc/self/fd/0", "0-new.mov", false, true},
        {"/proc/self/fd/0", "0-new.mov", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.source) + (c.pipe ? " from a pipe" : " from a file") +
                     (c.movieNamed ? ", MOVIE named" : ", no MOVIE"));
        TempDir top;
        fs::create_directories(top / "rescued");
        const std::vector<Frame> frames = GenerateDamagedMovie(top / "take.mov", {"--frames", "3"});
        std::vector<std::string> arguments = {"2048", "1152", "25000", c.source};
        if (c.movieNamed) {
            arguments.push_back("rescued");
        }
        const fs::path beside = std::string(c.source) + "-new.mov";

        const ProgramResult run =
            RunToolReadingInput(top.path(), arguments, top / "take.mov",
                                c.pipe ? kThroughAPipe : std::vector<std::string>{});
        const std::string opening =
            Opening(c.source, std::string("rescued/") + c.movie, 2048, 1152, 25.0);
        if (!c.movieNamed) {
            EXPECT_EQ(run.exitCode, 2);
            EXPECT_EQ(run.output, Line(kWithoutMovie, c.source));
        } else if (c.pipe) {
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_EQ(run.output, opening + Line(kPipe, c.source));
        } else {
            EXPECT_EQ(run.exitCode, 0);
            EXPECT_EQ(run.output, opening + Progress(frames, fs::file_size(top / "take.mov")));
            ExpectMovieOfFrames(top / "rescued" / c.movie, top / "take.mov", frames, 1920, 1080,
                                "1/25", 1);
        }
        EXPECT_FALSE(fs::exists(beside)) << beside << " was made";
        std::error_code ignored;
        fs::remove(beside, ignored);
        EXPECT_EQ(EntryNames(top.path()), (std::set<std::string>{"rescued", "take.mov"}));
        EXPECT_EQ(EntryNames(top / "rescued"), c.movieNamed && !c.pipe
                                                   ? std::set<std::string>{c.movie}
                                                   : std::set<std::string>{});
    }
}

}  // namespace
