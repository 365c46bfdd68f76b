// The repair job over a recording stand-in for the movie services: what the console says when
// the movie refuses frames that the scan found.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/movie_repair.h"
#include "tests/movie/recording_movie_services.h"
#include "tests/support/repair_expectations.h"
#include "tests/support/temp_files.h"

namespace tarnwick::test {
namespace {

// Frames of 16 bytes back to back: start word, one word, end signature.
std::vector<std::uint8_t> FramesBackToBack(int count) {
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < count; ++i) {
        bytes.insert(bytes.end(), {0, 1, 0, 9, 0, 0, 0, static_cast<std::uint8_t>(i), 0, 4, 0x0C,
                                   0x0C, 0, 0x18, 0, 0});
    }
    return bytes;
}

TEST(RepairJob, FramesTheMovieRefusesAreNeitherShownNorCounted) {
    TempDir dir;
    const std::string source = Utf8FromPath(dir / "take.mov");
    const std::string output = Utf8FromPath(dir / "take-new.mov");
    WriteFileBytes(dir / "take.mov", FramesBackToBack(5));
    StartRecording().samplesTaken = 2;

    testing::internal::CaptureStdout();
    CMovieRepair job;
    job.ProcessQT(source.c_str(), output.c_str(), 2048, 1152, 59940);
    std::fflush(stdout);
    const std::string console = testing::internal::GetCapturedStdout();

    EXPECT_TRUE(job.ReportedError());
    EXPECT_EQ(console, Opening(source, output, 2048, 1152, 59.94) +
                           ProgressLines({{0, 16}, {16, 32}}, 80) +
                           "ERROR:  Could not add 3 frames to the movie, first at file position "
                           "32: the movie is full\n" +
                           Report(2));
    EXPECT_EQ(Recording().samples.size(), 2u);
}

}  // namespace
}  // namespace tarnwick::test
