// The built tool's source changed under it while strace holds one of its reads: replaced by `mv`,
// grown, cut, written in place, or cut and grown back to its size. The frames found no longer lie
// in the file the path names, so no movie may point there: the run says so, stores nothing (an
// earlier movie stays byte for byte), reports 0 frames and exits with 1. The source is checked as
// the test's own change left it; a hard link keeps the file that was replaced, which must be as it
// was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "tests/support/md5.h"
#include "tests/support/repair_expectations.h"
#include "tests/support/temp_files.h"
#include "tests/support/tool_runs.h"

namespace {

namespace fs = std::filesystem;
using namespace tarnwick::test;

const std::vector<std::string> kArguments = {"2048", "1152", "25000", "take.mov"};
constexpr const char* kChanged =
    "ERROR:  take.mov changed during the run (replaced, or its size changed): no movie was "
    "stored\n";

// The source is read twice near its end as the run starts, then by the scan: this is the
// scan's second read.
constexpr int kScanRead = 4;

std::string HashOfFile(const fs::path& file) {
    return DataHashOfRange(file, 0, fs::file_size(file));
}

void Append(const fs::path& file, std::size_t bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::app);
    out << std::string(bytes, '\0');
}

// Writes 100 bytes of 0xFF over the file's bytes at offset, in place.
void Overwrite(const fs::path& file, std::streamoff offset) {
    std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(offset);
    out << std::string(100, '\xFF');
}

class ChangedSource : public StraceTest {};

TEST_F(ChangedSource, ASourceReplacedOrResizedDuringTheRunGetsNoMovie) {
    struct Case {
        const char* what;
        std::function<void(const fs::path& folder)> change;
        bool earlierMovie;  // a movie of the output's name is there before the run
        bool wholeScan;     // the open file is read to its end as it was: every frame is listed
    };
    const Case cases[] = {
        {"replaced by mv",
         [](const fs::path& folder) { fs::rename(folder / "other.mov", folder / "take.mov"); },
         false, true},
        {"replaced by mv, over an earlier movie",
         [](const fs::path& folder) { fs::rename(folder / "other.mov", folder / "take.mov"); },
         true, true},
        {"grown", [](const fs::path& folder) { Append(folder / "take.mov", 4096); }, false, true},
        {"cut", [](const fs::path& folder) { fs::resize_file(folder / "take.mov", 1 << 20); },
         false, false},
        // Bytes the scan has read, written over in place: same file, same size.
        {"written in place", [](const fs::path& folder) { Overwrite(folder / "take.mov", 1000); },
         false, true},
        {"cut and grown back to its size",
         [](const fs::path& folder) {
             const std::uintmax_t size = fs::file_size(folder / "take.mov");
             fs::resize_file(folder / "take.mov", 1 << 20);
             fs::resize_file(folder / "take.mov", size);
         },
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::vector<Frame> frames = GenerateDamagedMovie(
            dir / "take.mov", {"--frames", "6", "--frame-bytes", "400000", "--junk-bytes", "0"});
        GenerateDamagedMovie(dir / "other.mov", {"--frames", "6", "--seed", "7"});
        const std::uint64_t size = fs::file_size(dir / "take.mov");
        fs::create_hard_link(dir / "take.mov", dir / "original.mov");
        const std::string original = HashOfFile(dir / "original.mov");
        std::vector<std::uint8_t> earlier;
        if (c.earlierMovie) {
            earlier = StoreOldMovie(dir / "take-new.mov");
        }

        const ProgramResult run = RunToolHeldInReads(
            dir.path(), kArguments, {{kScanRead, [&](pid_t) { c.change(dir.path()); }, true}});
        EXPECT_EQ(run.exitCode, 1);
        const std::string opening = Opening("take.mov", "take-new.mov", 2048, 1152, 25.0);
        const std::string closing = std::string(kChanged) + Report(0);
        if (c.wholeScan) {
            EXPECT_EQ(run.output, opening + ProgressLines(frames, size) + closing);
        } else {
            EXPECT_TRUE(run.output.starts_with(opening) && run.output.ends_with(closing))
                << run.output;
        }
        // The replaced file, kept by its link, was only read; the source was checked by the run.
        if (!fs::exists(dir / "other.mov")) {
            EXPECT_EQ(HashOfFile(dir / "original.mov"), original);
        }
        EXPECT_EQ(EntryNames(dir.path()).count("take-new.mov"), c.earlierMovie ? 1u : 0u);
        if (c.earlierMovie) {
            EXPECT_EQ(ReadFileBytes(dir / "take-new.mov"), earlier);
        }
    }
}

}  // namespace
