// The tool's command line as a user meets it: --help and --version answer and do nothing else, an
// unknown option is named on standard error (exit 2) and nothing is read or written, and numbers
// and files whose names begin with "-" stay reachable as arguments.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/repair_expectations.h"
#include "tests/support/temp_files.h"
#include "tests/support/tool_runs.h"

namespace {

namespace fs = std::filesystem;
using namespace tarnwick::test;

constexpr const char* kUsageLine =
    "Usage: Tarnwick.exe 2048 1152 25000 c:path\\bad_movie.mov (width height fps path)\n";

// What a run answers instead of repairing, or Repair.
enum class Answer { Help, Version, UnknownOption, Repair };

struct Case {
    const char* name;
    std::vector<std::string> arguments;
    const char* source;  // the damaged movie in the folder, as named there
    Answer answer;
    int exitCode;
    const char* unknownOption;  // as the tool names it
    const char* shownSource;    // the input and destination lines of a repair
    const char* shownMovie;
    const char* movie;  // the movie a repair writes, as named in the folder
    int shownWidth;
    int trackWidth;
};

const Case kCases[] = {
    {"LongHelp", {"--help"}, "take.mov", Answer::Help, 0, "", "", "", "", 0, 0},
    {"ShortHelpAfterTheArguments",
     {"2048", "1152", "25000", "take.mov", "-h"},
     "take.mov",
     Answer::Help,
     0,
     "",
     "",
     "",
     "",
     0,
     0},
    {"Version", {"--version"}, "take.mov", Answer::Version, 0, "", "", "", "", 0, 0},
    {"UnknownLongOptionBeforeTheArguments",
     {"--bogus", "2048", "1152", "25000", "take.mov"},
     "take.mov",
     Answer::UnknownOption,
     2,
     "--bogus",
     "",
     "",
     "",
     0,
     0},
    {"UnknownShortOptionAfterTheArguments",
     {"2048", "1152", "25000", "take.mov", "-x"},
     "take.mov",
     Answer::UnknownOption,
     2,
     "-x",
     "",
     "",
     "",
     0,
     0},
    {"ADashNameBeforeTheEndOfOptionsIsAnUnknownOption",
     {"2048", "1152", "25000", "-take.mov"},
     "-take.mov",
     Answer::UnknownOption,
     2,
     "-take.mov",
     "",
     "",
     "",
     0,
     0},
    {"ADashNameAfterTheEndOfOptions",
     {"--", "2048", "1152", "25000", "-take.mov"},
     "-take.mov",
     Answer::Repair,
     0,
     "",
     "-take.mov",
     "-take-new.mov",
     "-take-new.mov",
     2048,
     2048},
    {"ADashNameThroughItsFolder",
     {"2048", "1152", "25000", "./-take.mov"},
     "-take.mov",
     Answer::Repair,
     0,
     "",
     "./-take.mov",
     "./-take-new.mov",
     "-take-new.mov",
     2048,
     2048},
    {"ANegativeWidthIsANumber",
     {"-5", "1152", "25000", "take.mov"},
     "take.mov",
     Answer::Repair,
     0,
     "",
     "take.mov",
     "take-new.mov",
     "take-new.mov",
     -5,
     65531},
    {"AnOptionAfterTheEndOfOptionsNamesTheMovie",
     {"--", "2048", "1152", "25000", "take.mov", "--help"},
     "take.mov",
     Answer::Repair,
     0,
     "",
     "take.mov",
     "--help",
     "--help",
     2048,
     2048},
};

std::vector<std::string> NamesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The help opens with the usage line, names every option and argument, and fits a console.
void ExpectHelp(const std::string& help) {
    EXPECT_TRUE(help.starts_with(kUsageLine)) << help;
    for (const char* named : {"-s, --self-contained", "-h, --help", "--version", "\n  --  ",
                              "WIDTH", "HEIGHT", "FPSx1000", "PATH", "[MOVIE]"}) {
        EXPECT_NE(help.find(named), std::string::npos) << named << " in\n" << help;
    }
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_LE(line.size(), 80u) << line;
    }
}

TEST(CommandLineRun, AnswersHelpVersionAndUnknownOptionsAndReachesEveryArgument) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::vector<Frame> frames =
            GenerateDamagedMovie(dir / c.source, {"--no-header", "--frames", "3"});
        const ProgramResult run = RunToolKeepingErrors(dir.path(), c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode);
        std::vector<std::string> expectedNames = {c.source};
        switch (c.answer) {
            case Answer::Help:
                ExpectHelp(run.output);
                EXPECT_EQ(run.errors, "");
                break;
            case Answer::Version:
                EXPECT_EQ(run.output, "tarnwick " TARNWICK_VERSION "\n");
                EXPECT_EQ(run.errors, "");
                break;
            case Answer::UnknownOption:
                EXPECT_EQ(run.output, "");
                EXPECT_EQ(run.errors, Line("Unknown option: %s\n", c.unknownOption) + kUsageLine);
                break;
            case Answer::Repair:
                EXPECT_EQ(run.output,
                          Opening(c.shownSource, c.shownMovie, c.shownWidth, 1152, 25.0) +
                              Progress(frames, fs::file_size(dir / c.source)));
                EXPECT_EQ(run.errors, "");
                ExpectMovieOfFrames(dir / c.movie, dir / c.source, frames, c.trackWidth, 1152,
                                    "1/25", 1);
                expectedNames.push_back(c.movie);
                break;
        }
        std::sort(expectedNames.begin(), expectedNames.end());
        EXPECT_EQ(NamesIn(dir.path()), expectedNames);
    }
}

}  // namespace
