// The built tool on a failing medium: a FUSE file system serves a damaged movie and answers EIO
// to reads that touch chosen byte ranges. Every frame whose bytes can be read is rescued, the run
// says how many bytes it could not read and where the first lies, and ffprobe reads every frame
// of the movie back through the same file system with its exact bytes. A self-contained movie
// holds copies of exactly the same frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/failing_media_mount.h"
#include "tests/support/repair_expectations.h"
#include "tests/support/temp_files.h"
#include "tests/support/tool_runs.h"

namespace {

namespace fs = std::filesystem;
using namespace tarnwick::test;

constexpr std::uint64_t kPiece = 4096;  // what the tool gives up around a byte that fails
constexpr std::uint64_t kMiB = 1024 * 1024;

struct Lost {
    std::uint64_t begin;
    std::uint64_t end;
};

// A range that stays bad costs the 4 KiB pieces it touches.
std::vector<Lost> LostPieces(const std::vector<FailingRange>& ranges, std::uint64_t size) {
    std::vector<Lost> lost;
    for (const FailingRange& range : ranges) {
        if (range.failures < 0) {
            lost.push_back({range.begin / kPiece * kPiece,
                            std::min((range.end + kPiece - 1) / kPiece * kPiece, size)});
        }
    }
    return lost;
}

bool Touches(const Frame& frame, const std::vector<Lost>& lost) {
    return std::any_of(lost.begin(), lost.end(), [&](const Lost& piece) {
        return frame.start < piece.end && piece.begin < frame.end;
    });
}

TEST(FailingMedia, RescuesEveryReadableFrameAndReportsTheBytesThatCouldNotBeRead) {
    const std::string missing = FailingMediaMount::MissingPart();
    if (!missing.empty()) {
        GTEST_SKIP() << "no FUSE file system can be mounted here: " << missing;
    }
    struct Case {
        const char* what;
        std::function<std::vector<FailingRange>(const std::vector<Frame>&, std::uint64_t)> ranges;
    };
    const Case cases[] = {
        {"a bad range inside a frame",
         [](const std::vector<Frame>& f, std::uint64_t) {
             return std::vector<FailingRange>{{"take.mov", f[5].start + 1000, f[5].start + 1100}};
         }},
        {"bad ranges across frames and across a read block's edge",
         [](const std::vector<Frame>& f, std::uint64_t) {
             return std::vector<FailingRange>{{"take.mov", f[8].start + 30000, f[11].end + 10},
                                              {"take.mov", kMiB - 20, kMiB + 20},
                                              {"take.mov", f[30].end - 40, f[30].end - 39}};
         }},
        {"the first frame",
         [](const std::vector<Frame>& f, std::uint64_t) {
             return std::vector<FailingRange>{{"take.mov", f[0].start, f[0].start + 1}};
         }},
        {"a medium dead after its first MiB",
         [](const std::vector<Frame>&, std::uint64_t size) {
             return std::vector<FailingRange>{{"take.mov", kMiB, size}};
         }},
        {"a medium dead from its first byte",
         [](const std::vector<Frame>&, std::uint64_t size) {
             return std::vector<FailingRange>{{"take.mov", 0, size}};
         }},
        {"reads that fail once and then work",
         [](const std::vector<Frame>& f, std::uint64_t) {
             return std::vector<FailingRange>{{"take.mov", f[5].start + 1000, f[5].start + 1100, 1},
                                              {"take.mov", kMiB - 20, kMiB + 20, 1}};
         }},
    };
    // Frames back to back: the header block that gives the track's size follows the first frame
    // found whichever it is.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir backing;
        TempDir top;
        const fs::path mountpoint = top / "card";
        fs::create_directory(mountpoint);
        const std::vector<Frame> frames =
            GenerateDamagedMovie(backing / "take.mov",
                                 {"--frames", "40", "--frame-bytes", "65536", "--junk-bytes", "0"});
        const std::uint64_t size = fs::file_size(backing / "take.mov");
        const std::vector<FailingRange> ranges = c.ranges(frames, size);
        const std::vector<Lost> lost = LostPieces(ranges, size);
        std::vector<Frame> readable;
        std::copy_if(frames.begin(), frames.end(), std::back_inserter(readable),
                     [&](const Frame& frame) { return !Touches(frame, lost); });
        std::uint64_t lostBytes = 0;
        for (const Lost& piece : lost) {
            lostBytes += piece.end - piece.begin;
        }

        // Each kind of movie on a fresh mount: reads that fail once fail again for each.
        for (const bool selfContained : {false, true}) {
            SCOPED_TRACE(selfContained ? "self-contained movie" : "reference movie");
            FailingMediaMount card(backing.path(), mountpoint, ranges);
            ASSERT_TRUE(card.Mounted());
            std::vector<std::string> arguments = {"2048", "1152", "25000", "take.mov"};
            if (selfContained) {
                arguments.insert(arguments.begin(), "--self-contained");
            }
            ProgramResult run = RunToolOnServedSource(mountpoint, arguments, backing / "take.mov");

            // The error line comes after the progress lines, before the report line.
            const std::string error =
                lostBytes == 0 ? ""
                               : Line("ERROR:  Could not read %" PRIu64
                                      " bytes of take.mov, first at file position %" PRIu64 "\n",
                                      lostBytes, lost.front().begin);
            // Without a readable frame there is no header either: the command line's size holds.
            const bool none = readable.empty();
            EXPECT_EQ(run.output, Opening("take.mov", "take-new.mov", 2048, 1152, 25.0) +
                                      (none ? "ERROR:  parsing Vellix bitstream failed\n" : "") +
                                      ProgressLines(readable, size) + error +
                                      Report(readable.size()));
            EXPECT_EQ(run.exitCode, lostBytes > 0 ? 1 : 0);
            const auto expect =
                selfContained ? ExpectSelfContainedMovieOfFrames : ExpectMovieOfFrames;
            expect(mountpoint / "take-new.mov", backing / "take.mov", readable, none ? 2048 : 1920,
                   none ? 1152 : 1080, "1/25", 1);
        }
    }
}

}  // namespace
