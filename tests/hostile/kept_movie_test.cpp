// Runs that do not rescue a whole take, made to fail by strace's fault injection: an earlier movie
// at the output's path stays byte for byte, and the report counts the frames of the stored movie,
// 0 when none was stored. Every run checks the source is left as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/support/fuse_folder.h"
#include "tests/support/repair_expectations.h"
#include "tests/support/temp_files.h"
#include "tests/support/tool_runs.h"

namespace {

namespace fs = std::filesystem;
using namespace tarnwick::test;

const std::vector<std::string> kArguments = {"2048", "1152", "25000", "take.mov"};
constexpr const char* kKept = "ERROR:  Nothing was stored: take-new.mov keeps the earlier movie\n";
constexpr const char* kNotStored = "ERROR:  Could not create: take-new.mov\n";

// Runs the tool under strace, which makes the calls each injection names fail.
std::vector<std::string> Injecting(const std::vector<std::string>& injections) {
    std::vector<std::string> strace = {"strace", "-f", "-qq", "-o", "/dev/null"};
    for (const std::string& injection : injections) {
        strace.insert(strace.end(), {"-e", "inject=" + injection});
    }
    return strace;
}

class KeptMovie : public StraceTest {};

// A complete earlier rescue is never replaced by a run that places no frame.
TEST_F(KeptMovie, ARunThatPlacesNoFrameKeepsAnEarlierRescue) {
    struct Case {
        const char* what;
        std::string injection;  // none when empty
        bool framesInSource;
        std::string lines;  // after the opening lines
    };
    const Case cases[] = {
        {"the source holds no complete frame", "", false,
         std::string("ERROR:  parsing Vellix bitstream failed\n") + kKept + Report(0)},
        // The working folder cannot be told when the track's reference to the source is made,
        // after the source's and the movie's paths were resolved (the system's answer for a
        // folder removed meanwhile; one deeper than PATH_MAX fails there as well).
        {"the track cannot be made", "getcwd:error=ENOENT:when=3", true,
         std::string("ERROR:  Could not video track\n") + kKept},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        GenerateDamagedMovie(dir / "take.mov", {"--frames", "5"});
        ASSERT_EQ(RunTool(dir.path(), kArguments).exitCode, 0);
        const std::vector<std::uint8_t> earlier = ReadFileBytes(dir / "take-new.mov");
        if (!c.framesInSource) {
            WriteFileBytes(dir / "take.mov", PatternBytes(100000, 3));
        }

        const ProgramResult run =
            RunTool(dir.path(), kArguments,
                    c.injection.empty() ? std::vector<std::string>{} : Injecting({c.injection}));
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.output, Opening("take.mov", "take-new.mov", 2048, 1152, 25.0) + c.lines);
        EXPECT_EQ(ReadFileBytes(dir / "take-new.mov"), earlier);
        EXPECT_EQ(EntryNames(dir.path()), (std::set<std::string>{"take.mov", "take-new.mov"}));
    }
}

// The store's last steps fail: the frames listed are in no movie, and the report says 0.
TEST_F(KeptMovie, AFailedStoreReportsNoFrameAndKeepsAnEarlierMovie) {
    struct Case {
        const char* what;
        std::string injection;
        bool earlierMovie;
    };
    const Case cases[] = {
        {"fsync fails", "fsync:error=EIO", false},
        {"fsync fails, over an earlier movie", "fsync:error=EIO", true},
        {"the new movie cannot be linked in", "linkat:error=EIO", false},
        {"the rename over an earlier movie fails", "rename,renameat,renameat2:error=EIO", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::vector<Frame> frames = GenerateDamagedMovie(dir / "take.mov", {"--frames", "5"});
        std::vector<std::uint8_t> earlier;
        std::set<std::string> entries = {"take.mov"};
        if (c.earlierMovie) {
            earlier = StoreOldMovie(dir / "take-new.mov");
            entries.insert("take-new.mov");
        }

        const ProgramResult run = RunTool(dir.path(), kArguments, Injecting({c.injection}));
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.output, Opening("take.mov", "take-new.mov", 2048, 1152, 25.0) +
                                  ProgressLines(frames, fs::file_size(dir / "take.mov")) +
                                  kNotStored + Report(0));
        EXPECT_EQ(EntryNames(dir.path()), entries);
        if (c.earlierMovie) {
            EXPECT_EQ(ReadFileBytes(dir / "take-new.mov"), earlier);
        }
    }
}

// Where the file system makes no hard links (FAT on a memory card refuses them with EPERM, FUSE
// ones often with ENOSYS and know no rename that refuses an existing name either), a run without
// frames still stores its empty movie where none stands, and still keeps an earlier one.
TEST_F(KeptMovie, WithoutHardLinksAnEmptyMovieIsStoredOnlyWhereNoneStands) {
    const FolderWithoutUnnamedFiles folder;
    if (!folder.unavailable().empty()) {
        GTEST_SKIP() << folder.unavailable();
    }
    struct Case {
        const char* what;
        std::vector<std::string> injections;
        bool earlierMovie;
    };
    const std::vector<std::string> fat = {"link:error=EPERM"};
    const std::vector<std::string> fuse = {"link:error=ENOSYS", "renameat2:error=EINVAL"};
    const Case cases[] = {
        {"links refused as FAT does", fat, false},
        {"links refused as FAT does, over an earlier movie", fat, true},
        {"neither links nor a refusing rename", fuse, false},
        {"neither links nor a refusing rename, over an earlier movie", fuse, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFileBytes(folder / "take.mov", PatternBytes(100000, 3));
        std::vector<std::uint8_t> earlier;
        if (c.earlierMovie) {
            earlier = StoreOldMovie(folder / "take-new.mov");
        }

        const ProgramResult run = RunTool(folder.path(), kArguments, Injecting(c.injections));
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.output, Opening("take.mov", "take-new.mov", 2048, 1152, 25.0) +
                                  "ERROR:  parsing Vellix bitstream failed\n" +
                                  (c.earlierMovie ? kKept : "") + Report(0));
        EXPECT_EQ(EntryNames(folder.path()), (std::set<std::string>{"take.mov", "take-new.mov"}));
        if (c.earlierMovie) {
            EXPECT_EQ(ReadFileBytes(folder / "take-new.mov"), earlier);
        } else {
            ExpectMovieOfFrames(folder / "take-new.mov", folder / "take.mov", {}, 2048, 1152,
                                "1/25", 1);
        }
        std::filesystem::remove(folder / "take-new.mov");
    }
}

}  // namespace
