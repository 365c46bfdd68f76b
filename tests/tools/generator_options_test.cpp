// The damaged-movie generator's command line as a newcomer meets it: asking for help prints the
// usage, and a mistyped option or a value it cannot use is an error, never the name of a file it
// writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_files.h"
#include "tests/support/tool_runs.h"

namespace {

namespace fs = std::filesystem;
using namespace tarnwick::test;

// One row of the table, run in a fresh TempDir so that `written` sees only what this run left
// behind. Rejected arguments expect exit code 2, help and successful writes expect 0, and every
// row with an error expects an empty folder.
struct Case {
    const char* name;
    std::vector<std::string> arguments;
    int exitCode;
    bool printsUsage;                  // on standard output
    std::vector<std::string> written;  // the files the folder holds afterwards, sorted
};

// The "./-h.mov" row checks that a name beginning with a dash, when reached through its folder, is
// written as -h.mov and not read as help. The track row expects the first track to keep the given
// sound-file name and tracks 2 and 3 to get ".2" and ".3" added.
const Case kCases[] = {
    {"LongHelpPrintsUsage", {"--help"}, 0, true, {}},
    {"ShortHelpPrintsUsage", {"-h"}, 0, true, {}},
    {"HelpAfterTheOutputPrintsUsage", {"take.mov", "--frames", "2", "--help"}, 0, true, {}},
    {"UnknownOptionFirstIsAnError", {"--frmaes", "2"}, 2, false, {}},
    {"UnknownOptionAfterTheOutputIsAnError", {"take.mov", "--frmaes", "2"}, 2, false, {}},
    {"NoArgumentsIsAnError", {}, 2, false, {}},
    {"OutputWithOptionsIsWritten", {"take.mov", "--frames", "2"}, 0, false, {"take.mov"}},
    {"DashNameIsWrittenThroughItsFolder", {"./-h.mov"}, 0, false, {"-h.mov"}},
    {"SoundWithItsListsIsWritten",
     {"take.mov", "--sound", "48000:2:s24le", "--sound-file", "take.pcm", "--sound-manifest",
      "take.chunks", "--sound-cadence", "every:2", "--frame-rate", "29970", "--timecode", "--pad",
      "4096"},
     0,
     false,
     {"take.chunks", "take.mov", "take.pcm"}},
    {"SoundWithoutItsFormatIsAnError", {"take.mov", "--sound", "48000:2"}, 2, false, {}},
    {"SoundOfAnUnknownFormatIsAnError", {"take.mov", "--sound", "48000:2:u8"}, 2, false, {}},
    {"SoundWithoutChannelsIsAnError", {"take.mov", "--sound", "48000:0:s16be"}, 2, false, {}},
    {"AnUnknownCadenceIsAnError", {"take.mov", "--sound-cadence", "every:0"}, 2, false, {}},
    {"AFrameRateThatIsNoNumberIsAnError", {"take.mov", "--frame-rate", "25fps"}, 2, false, {}},
    {"NoPaddingIsAnError", {"take.mov", "--pad", "0"}, 2, false, {}},
    {"EachTrackGetsASoundFileOfItsOwn",
     {"take.mov", "--sound", "48000:1:s16le", "--sound-tracks", "3", "--sound-from", "2",
      "--sound-file", "take.pcm"},
     0,
     false,
     {"take.mov", "take.pcm", "take.pcm.2", "take.pcm.3"}},
    {"NoSoundTracksIsAnError", {"take.mov", "--sound-tracks", "0"}, 2, false, {}},
    {"AFirstFrameWithSoundThatIsNoNumberIsAnError",
     {"take.mov", "--sound-from", "first"},
     2,
     false,
     {}},
};

// Lists only the top-level names and does not descend into subfolders. The names are sorted so
// that the comparison with `written` does not depend on the order the directory iterator returns.
std::vector<std::string> FilesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(GeneratorOptions, HelpPrintsUsageAndAWrongOptionWritesNothing) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const ProgramResult result = RunGenerator(dir.path(), c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode);
        if (c.printsUsage) {
            // rfind with position 0 matches only at the start, so this checks that the output
            // begins with the usage line.
            EXPECT_EQ(result.output.rfind("usage: make_damaged_movie OUTPUT", 0), 0u)
                << result.output;
        } else {
            // Every run that is not help must leave standard output empty, errors included.
            EXPECT_EQ(result.output, "");
        }
        EXPECT_EQ(FilesIn(dir.path()), c.written);
    }
}

}  // namespace
