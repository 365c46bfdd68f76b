// The tool's command line as a user meets it: --help and --version answer and do nothing else, an
// unknown option is named on standard error (exit 2) and nothing is read or written, and numbers
// and files whose names begin with "-" stay reachable as arguments.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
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

// Runs that answer and read or write nothing.
enum class Answer { Help, Version, UnknownOption };

struct AnswerCase {
    const char* name;
    std::vector<std::string> arguments;
    const char* source;  // the damaged movie in the folder, as named there
    Answer answer;
    const char* unknownOption;  // as the tool names it
};

const AnswerCase kAnswerCases[] = {
    {"LongHelp", {"--help"}, "take.mov", Answer::Help, ""},
    {"ShortHelpAfterTheArguments",
     {"2048", "1152", "25000", "take.mov", "-h"},
     "take.mov",
     Answer::Help,
     ""},
    {"Version", {"--version"}, "take.mov", Answer::Version, ""},
    {"UnknownLongOptionBeforeTheArguments",
     {"--bogus", "2048", "1152", "25000", "take.mov"},
     "take.mov",
     Answer::UnknownOption,
     "--bogus"},
    {"UnknownShortOptionAfterTheArguments",
     {"2048", "1152", "25000", "take.mov", "-x"},
     "take.mov",
     Answer::UnknownOption,
     "-x"},
    {"ADashNameBeforeTheEndOfOptionsIsAnUnknownOption",
     {"2048", "1152", "25000", "-take.mov"},
     "-take.mov",
     Answer::UnknownOption,
     "-take.mov"},
};

// Repairs whose arguments look like options.
struct RepairCase {
    const char* name;
    std::vector<std::string> arguments;
    const char* source;       // the damaged movie, as named in the folder
    const char* shownSource;  // in the input line
    const char* shownMovie;   // in the destination line
    const char* movie;        // the movie written, as named in the folder
    int shownWidth;
    int trackWidth;
};

const RepairCase kRepairCases[] = {
    {"ADashNameAfterTheEndOfOptions",
     {"--", "2048", "1152", "25000", "-take.mov"},
     "-take.mov",
     "-take.mov",
     "-take-new.mov",
     "-take-new.mov",
     2048,
     2048},
    {"ADashNameThroughItsFolder",
     {"2048", "1152", "25000", "./-take.mov"},
     "-take.mov",
     "./-take.mov",
     "./-take-new.mov",
     "-take-new.mov",
     2048,
     2048},
    {"ANegativeWidthIsANumber",
     {"-5", "1152", "25000", "take.mov"},
     "take.mov",
     "take.mov",
     "take-new.mov",
     "take-new.mov",
     -5,
     65531},
    {"AnOptionAfterTheEndOfOptionsNamesTheMovie",
     {"--", "2048", "1152", "25000", "take.mov", "--help"},
     "take.mov",
     "take.mov",
     "--help",
     "--help",
     2048,
     2048},
};

// The damaged movies of these tests: no frame header, so the command line's width counts.
const std::vector<std::string> kGenerator = {"--no-header", "--frames", "3"};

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

TEST(CommandLineRun, AnswersHelpVersionAndUnknownOptionsAndWritesNothing) {
    for (const AnswerCase& c : kAnswerCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        GenerateDamagedMovie(dir / c.source, kGenerator);
        const ProgramResult run = RunToolKeepingErrors(dir.path(), c.arguments);
        switch (c.answer) {
            case Answer::Help:
                EXPECT_EQ(run.exitCode, 0);
                ExpectHelp(run.output);
                EXPECT_EQ(run.errors, "");
                break;
            case Answer::Version:
                EXPECT_EQ(run.exitCode, 0);
                EXPECT_EQ(run.output, "tarnwick " TARNWICK_VERSION "\n");
                EXPECT_EQ(run.errors, "");
                break;
            case Answer::UnknownOption:
                EXPECT_EQ(run.exitCode, 2);
                EXPECT_EQ(run.output, "");
                EXPECT_EQ(run.errors, Line("Unknown option: %s\n", c.unknownOption) + kUsageLine);
                break;
        }
        EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{c.source});
    }
}

// strace lists every file the tool asks the system for: an answer opens none of the folder's.
TEST(CommandLineRun, AnAnswerOpensNoFileOfTheFolder) {
    if (RunProgram({"strace", "-o", "/dev/null", "true"}).exitCode != 0) {
        GTEST_SKIP() << "strace (Debian package strace) is missing or may not trace here";
    }
    for (const AnswerCase& c : kAnswerCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        GenerateDamagedMovie(dir / c.source, kGenerator);
        const TempDir traces;
        const fs::path log = traces / "strace.log";
        RunTool(dir.path(), c.arguments,
                {"strace", "-f", "-qq", "-e", "trace=%file", "-o", log.string()});
        const std::vector<std::uint8_t> bytes = ReadFileBytes(log);
        std::istringstream calls(std::string(bytes.begin(), bytes.end()));
        int started = 0;
        for (std::string call; std::getline(calls, call);) {
            // The program's own start names its arguments.
            if (call.find(" execve(") != std::string::npos) {
                ++started;
            } else {
                EXPECT_EQ(call.find(".mov"), std::string::npos) << call;
            }
        }
        EXPECT_EQ(started, 1);
    }
}

TEST(CommandLineRun, ReachesSourcesNamedLikeOptionsAndNegativeNumbers) {
    for (const RepairCase& c : kRepairCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::vector<Frame> frames = GenerateDamagedMovie(dir / c.source, kGenerator);
        const ProgramResult run = RunToolKeepingErrors(dir.path(), c.arguments);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.output, Opening(c.shownSource, c.shownMovie, c.shownWidth, 1152, 25.0) +
                                  Progress(frames, fs::file_size(dir / c.source)));
        EXPECT_EQ(run.errors, "");
        ExpectMovieOfFrames(dir / c.movie, dir / c.source, frames, c.trackWidth, 1152, "1/25", 1);
        std::vector<std::string> names = {c.source, c.movie};
        std::sort(names.begin(), names.end());
        EXPECT_EQ(NamesIn(dir.path()), names);
    }
}

}  // namespace
