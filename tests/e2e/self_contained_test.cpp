// Runs the built tool with --self-contained (-s) and checks what a user sees. The console is the
// reference movie's run's but for the information line's words; the exit status is the same;
// the source is left as it was. The movie holds copies of the frames, which every reader reads
// with its defaults, and needs no other file. A full disk, proven on a real small file system
// and by a write of a frame's copy that strace makes fail, ends the run without a movie and keeps
// the old one.
#include <gtest/gtest.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cinttypes>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tests/support/repair_expectations.h"
#include "tests/support/temp_files.h"
#include "tests/support/tool_runs.h"

namespace {

namespace fs = std::filesystem;
using namespace tarnwick::test;

std::uint64_t FreeBytes(const fs::path& folder) {
    struct statvfs volume {};
    EXPECT_EQ(statvfs(folder.c_str(), &volume), 0);
    return std::uint64_t{volume.f_bavail} * volume.f_frsize;
}

// Frames of frameBytes each, back to back from the first byte, no header: a file of exactly
// frames * frameBytes bytes, every one of them frame data.
std::vector<Frame> WriteBareFrames(const fs::path& source, std::size_t frames,
                                   std::size_t frameBytes) {
    const std::vector<std::uint8_t> start = {0, 1, 0, 9};
    const std::vector<std::uint8_t> end = {0, 4, 0x0C, 0x0C, 0, 0x18, 0, 0};
    std::vector<std::uint8_t> bytes;
    std::vector<Frame> placed;
    for (std::size_t i = 0; i < frames; ++i) {
        placed.push_back({bytes.size(), bytes.size() + frameBytes});
        bytes.insert(bytes.end(), start.begin(), start.end());
        // No zero byte, so no signature, inside a frame.
        bytes.insert(bytes.end(), frameBytes - start.size() - end.size(),
                     static_cast<std::uint8_t>(0x11 + i));
        bytes.insert(bytes.end(), end.begin(), end.end());
    }
    WriteFileBytes(source, bytes);
    return placed;
}

// A tmpfs of a given size mounted over a folder for one test (needs root).
class SmallDisk {
  public:
    SmallDisk(const fs::path& folder, std::uint64_t bytes) : folder_(folder) {
        fs::create_directory(folder);
        mounted_ = RunProgram({"mount", "-t", "tmpfs", "-o", "size=" + std::to_string(bytes),
                               "tmpfs", folder.string()})
                       .exitCode == 0;
    }
    ~SmallDisk() {
        if (mounted_) {
            RunProgram({"umount", folder_.string()});
        }
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool Mounted() const { return mounted_; }

  private:
    fs::path folder_;
    bool mounted_ = false;
};

class SelfContainedMovie : public testing::Test {
  protected:
    TempDir dir;
};

TEST_F(SelfContainedMovie, HoldsEveryFrameWhereverTheOptionStands) {
    struct Case {
        const char* what;
        std::vector<std::string> generator;
        std::vector<std::string> arguments;
        const char* movie;  // where the movie lands, from the tool's folder
        const char* timeBase;
        std::int64_t duration;
    };
    const Case cases[] = {
        {"the option first",
         {},
         {"--self-contained", "2048", "1152", "25000", "take.mov"},
         "take-new.mov",
         "1/25",
         1},
        {"-s after the path",
         {},
         {"2048", "1152", "25000", "take.mov", "-s"},
         "take-new.mov",
         "1/25",
         1},
        {"-s among the numbers, the movie in a folder of its own",
         {},
         {"2048", "-s", "1152", "25000", "take.mov", "rescued"},
         "rescued/take-new.mov",
         "1/25",
         1},
        {"frames beyond 4 GiB of a sparse file",
         {"--gap-before", "4500000000", "--frames", "5"},
         {"-s", "2048", "1152", "25000", "take.mov"},
         "take-new.mov",
         "1/25",
         1},
        {"many small frames at an NTSC rate",
         {"--frames", "3000", "--frame-bytes", "36", "--junk-bytes", "0"},
         {"-s", "2048", "1152", "23976", "take.mov"},
         "take-new.mov",
         "1/24000",
         1001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TempDir run;
        fs::create_directory(run / "rescued");
        const fs::path source = run / "take.mov";
        const std::vector<Frame> frames = GenerateDamagedMovie(source, c.generator);
        const ProgramResult reference =
            RunTool(run.path(), WithoutSelfContainedOption(c.arguments));
        fs::remove(run / c.movie);

        const ProgramResult copied = RunTool(run.path(), c.arguments);
        EXPECT_EQ(copied.exitCode, 0);
        EXPECT_EQ(copied.exitCode, reference.exitCode);
        EXPECT_EQ(copied.output, AsSelfContainedRun(reference.output));
        ExpectSelfContainedMovieOfFrames(run / c.movie, source, frames, 1920, 1080, c.timeBase,
                                         c.duration);
    }
}

// The movie plays moved anywhere, with the damaged file gone: it refers to no other file.
TEST_F(SelfContainedMovie, PlaysMovedAwayWithTheDamagedFileGone) {
    const std::vector<Frame> frames = GenerateDamagedMovie(dir / "take.mov", {"--frames", "8"});
    const ProgramResult run = RunTool(dir.path(), {"-s", "2048", "1152", "25000", "take.mov"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const TempDir elsewhere;
    fs::copy_file(dir / "take.mov", elsewhere / "kept-copy.mov");
    fs::rename(dir / "take-new.mov", elsewhere / "moved.mov");
    fs::remove(dir / "take.mov");

    ExpectSelfContainedMovieOfFrames(elsewhere / "moved.mov", elsewhere / "kept-copy.mov", frames,
                                     1920, 1080, "1/25", 1);
}

// The free space is checked before the scan; a disk that fills while the frames are copied ends
// the run. Either way no movie is stored, the old one stays as it was and the space is free
// again. A tmpfs of a chosen size, mounted in the test's own folder, is the small disk.
TEST_F(SelfContainedMovie, AFullDiskEndsTheRunWithoutAMovieAndKeepsTheOldOne) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "mounting a tmpfs needs root";
    }
    constexpr std::size_t kFrameBytes = 65536;
    constexpr std::uint64_t kOldMovieSpace = 4096;
    struct Case {
        const char* what;
        std::size_t frames;
        std::size_t framesPlaced;  // before the disk fills
        bool refusedBeforeTheScan;
    };
    // The disk holds the old movie and 1 MiB: the 16 frames' own bytes, but not the header
    // before them.
    const Case cases[] = {
        {"twice the frames the disk holds: refused before the scan", 32, 0, true},
        {"the frames fit, the movie's header does not: the last frame fills the disk", 16, 15,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TempDir run;
        const std::vector<Frame> frames = WriteBareFrames(run / "take.mov", c.frames, kFrameBytes);
        SmallDisk disk(run / "disk", kOldMovieSpace + 16 * kFrameBytes);
        ASSERT_TRUE(disk.Mounted());
        const std::vector<std::uint8_t> oldMovie = StoreOldMovie(run / "disk" / "take-new.mov");
        const std::uint64_t freeBefore = FreeBytes(run / "disk");
        ASSERT_EQ(freeBefore, 16 * kFrameBytes);

        const ProgramResult result =
            RunTool(run.path(), {"--self-contained", "2048", "1152", "25000", "take.mov", "disk"});
        const std::string opening =
            Opening("take.mov", "disk/take-new.mov", 2048, 1152, 25.0, true);
        const std::uint64_t size = c.frames * kFrameBytes;
        const std::vector<Frame> placed(frames.begin(),
                                        frames.begin() + static_cast<long>(c.framesPlaced));
        EXPECT_EQ(
            result.output,
            c.refusedBeforeTheScan
                ? opening + Line("ERROR:  Not enough space for the movie: %" PRIu64
                                 " bytes free in disk, the damaged movie holds %" PRIu64 " bytes\n",
                                 freeBefore, size)
                : opening + ProgressLines(placed, size) +
                      "ERROR:  Could not create: disk/take-new.mov (the disk is full)\n" +
                      Report(0));
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(EntryNames(run / "disk"), std::set<std::string>{"take-new.mov"});
        EXPECT_EQ(ReadFileBytes(run / "disk" / "take-new.mov"), oldMovie);
        EXPECT_EQ(FreeBytes(run / "disk"), freeBefore);
    }
}

// The number, among the writes in strace's log, of the movie's nth write: the writes to the
// descriptor that wrote the movie's head ('ftyp'), counted from that one; 0 when there are fewer.
// (Other descriptors are written too: the sanitizers, for one, write to pipes of their own.)
int NthMovieWrite(const fs::path& log, int n) {
    std::ifstream in(log);
    int writes = 0;
    std::string movie;
    for (std::string line; std::getline(in, line);) {
        const std::size_t call = line.find("write(");
        if (call == std::string::npos) {
            continue;
        }
        ++writes;
        const std::string descriptor = line.substr(call + 6, line.find(',', call) - call - 6);
        if (movie.empty() && line.find("ftypqt", call) != std::string::npos) {
            movie = descriptor;
        }
        if (!movie.empty() && descriptor == movie && --n == 0) {
            return writes;
        }
    }
    return 0;
}

// A write of a frame's copy that the disk refuses as full ends the run the same way: strace makes
// the movie's write of the third frame fail with ENOSPC (after the write of the media data's
// head and those of two frames; a first run under strace tells which write that is).
TEST_F(SelfContainedMovie, AWriteRefusedForAFullDiskEndsTheRun) {
    if (RunProgram({"sh", "-c", "command -v strace >/dev/null"}).exitCode != 0) {
        GTEST_SKIP() << "strace is not installed";
    }
    const std::vector<Frame> frames = WriteBareFrames(dir / "take.mov", 6, 4096);
    TempDir logs;
    const std::vector<std::string> arguments = {"-s", "2048", "1152", "25000", "take.mov"};
    ASSERT_EQ(
        RunTool(dir.path(), arguments,
                {"strace", "-f", "-qq", "-o", (logs / "dry.log").string(), "-e", "trace=write"})
            .exitCode,
        0);
    const int thirdFrame = NthMovieWrite(logs / "dry.log", 4);
    ASSERT_GT(thirdFrame, 0);
    const std::vector<std::uint8_t> oldMovie = StoreOldMovie(dir / "take-new.mov");
    const std::vector<std::string> strace = {
        "strace",      "-f",        "-qq",
        "-o",          "/dev/null", "-e",
        "trace=write", "-e",        "inject=write:error=ENOSPC:when=" + std::to_string(thirdFrame)};

    const ProgramResult result = RunTool(dir.path(), arguments, strace);
    const std::vector<Frame> placed(frames.begin(), frames.begin() + 2);
    EXPECT_EQ(result.output, Opening("take.mov", "take-new.mov", 2048, 1152, 25.0, true) +
                                 ProgressLines(placed, 6 * 4096) +
                                 "ERROR:  Could not create: take-new.mov (the disk is full)\n" +
                                 Report(0));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(EntryNames(dir.path()), (std::set<std::string>{"take.mov", "take-new.mov"}));
    EXPECT_EQ(ReadFileBytes(dir / "take-new.mov"), oldMovie);
}

}  // namespace
