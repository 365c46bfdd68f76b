// Runs the built tool under a file size limit smaller than its movie (`ulimit -f`, the shell's
// RLIMIT_FSIZE), as a shared machine or a careful script sets one. A write past the limit must
// end the run as a full disk does: the process is not ended by the limit's signal (SIGXFSZ), the
// ERROR line names the limit, the exit status is 1, an earlier movie at the path stays byte for
// byte and no hidden file is left, in a local folder and in a FUSE view (bindfs) where the movie
// is written under a hidden name.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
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

constexpr const char* kPastTheLimit =
    "ERROR:  Could not create: take-new.mov (the file grew past the limit this system allows)\n";

// Starts the tool with a file size limit of blocks KiB (`ulimit -f` counts 1024-byte blocks).
std::vector<std::string> UnderFileSizeLimit(int blocks) {
    return {"bash", "-c", "ulimit -f " + std::to_string(blocks) + " && exec \"$0\" \"$@\""};
}

// The number of progress lines in a console.
std::size_t ProgressLineCount(const std::string& console) {
    std::size_t count = 0;
    for (std::size_t at = console.find("Frame "); at != std::string::npos;
         at = console.find("\nFrame ", at + 1)) {
        ++count;
    }
    return count;
}

// The self-contained movie outgrows the limit while its frames are copied, after some of them;
// the reference movie, whose file holds only the index, when it is stored after every frame.
TEST(FileSizeLimit, AWritePastTheLimitEndsTheRunAsAFullDiskDoes) {
    struct Case {
        const char* what;
        bool selfContained;
        bool fuseFolder;  // a folder that makes no unnamed files: the movie has a hidden name
        int blocks;       // the limit, in KiB
    };
    const Case cases[] = {
        {"self-contained, local folder", true, false, 256},
        {"reference, local folder", false, false, 2},
        {"self-contained, no byte allowed: the head of its media data", true, false, 0},
        {"self-contained, FUSE folder", true, true, 256},
        {"reference, FUSE folder", false, true, 2},
    };
    // The FUSE rows come last: where no FUSE folder can be mounted they are skipped.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir local;
        std::unique_ptr<FolderWithoutUnnamedFiles> fuse;
        fs::path folder = local.path();
        if (c.fuseFolder) {
            fuse = std::make_unique<FolderWithoutUnnamedFiles>();
            if (!fuse->unavailable().empty()) {
                GTEST_SKIP() << fuse->unavailable();
            }
            folder = fuse->path();
        }
        // Frames apart from each other, one chunk each: 400 frames' index is more than 2 KiB,
        // their copies more than 256 KiB.
        const std::vector<Frame> frames = GenerateDamagedMovie(
            folder / "take.mov",
            {"--frames", "400", "--frame-bytes", "2000", "--junk-bytes", "24"});
        const std::uint64_t size = fs::file_size(folder / "take.mov");
        const std::vector<std::uint8_t> earlier = StoreOldMovie(folder / "take-new.mov");
        std::vector<std::string> arguments = {"2048", "1152", "25000", "take.mov"};
        if (c.selfContained) {
            arguments.insert(arguments.begin(), "-s");
        }

        const ProgramResult run = RunTool(folder, arguments, UnderFileSizeLimit(c.blocks));
        EXPECT_EQ(run.signal, 0) << "ended by a signal";
        EXPECT_EQ(run.exitCode, 1);
        // Every progress line whole, then the ERROR line on a line of its own.
        const std::size_t placed = ProgressLineCount(run.output);
        EXPECT_EQ(placed == frames.size(), !c.selfContained) << placed << " frames placed";
        const std::vector<Frame> placedFrames(
            frames.begin(), frames.begin() + static_cast<long>(std::min(placed, frames.size())));
        EXPECT_EQ(run.output,
                  Opening("take.mov", "take-new.mov", 2048, 1152, 25.0, c.selfContained) +
                      ProgressLines(placedFrames, size) + kPastTheLimit + Report(0));
        EXPECT_EQ(ReadFileBytes(folder / "take-new.mov"), earlier);
        EXPECT_EQ(EntryNames(folder), (std::set<std::string>{"take.mov", "take-new.mov"}));
    }
}

}  // namespace
