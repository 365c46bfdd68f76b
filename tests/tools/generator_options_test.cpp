// The damaged-movie generator's command line as a newcomer meets it: asking for help prints the
// usage, and a mistyped option is an error, never the name of a file it writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_files.h"
#include "tests/support/tool_runs.h"

namespace {

namespace fs = std::filesystem;
using namespace tarnwick::test;

struct Case {
    const char* name;
    std::vector<std::string> arguments;
    int exitCode;
    bool printsUsage;                  // on standard output
    std::vector<std::string> written;  // the files the folder holds afterwards
};

const Case kCases[] = {
    {"LongHelpPrintsUsage", {"--help"}, 0, true, {}},
    {"ShortHelpPrintsUsage", {"-h"}, 0, true, {}},
    {"HelpAfterTheOutputPrintsUsage", {"take.mov", "--frames", "2", "--help"}, 0, true, {}},
    {"UnknownOptionFirstIsAnError", {"--frmaes", "2"}, 2, false, {}},
    {"UnknownOptionAfterTheOutputIsAnError", {"take.mov", "--frmaes", "2"}, 2, false, {}},
    {"NoArgumentsIsAnError", {}, 2, false, {}},
    {"OutputWithOptionsIsWritten", {"take.mov", "--frames", "2"}, 0, false, {"take.mov"}},
    {"DashNameIsWrittenThroughItsFolder", {"./-h.mov"}, 0, false, {"-h.mov"}},
};

std::vector<std::string> FilesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

TEST(GeneratorOptions, HelpPrintsUsageAndAWrongOptionWritesNothing) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const ProgramResult result = RunGenerator(dir.path(), c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode);
        if (c.printsUsage) {
            EXPECT_EQ(result.output.rfind("usage: make_damaged_movie OUTPUT", 0), 0u)
                << result.output;
        } else {
            EXPECT_EQ(result.output, "");
        }
        EXPECT_EQ(FilesIn(dir.path()), c.written);
    }
}

}  // namespace
