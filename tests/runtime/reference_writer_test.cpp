// The reference movie writer over this runtime: a frame the movie cannot hold is refused, and
// the movie keeps every frame it took.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "movie/quicktime_movie.h"
#include "tests/support/ffprobe_report.h"
#include "tests/support/temp_files.h"

namespace tarnwick::test {
namespace {

constexpr OSType kVXHD = FourCharCode('V', 'X', 'H', 'D');

// A media's duration is a signed 32-bit count of time-scale units: at 59.94 fps (1001 units of
// 1/60000 s a frame) it is full after 2,145,338 frames, about 9.9 hours. Here one long frame
// stands in for the first 2,145,337.
TEST(ReferenceWriter, AFrameThatWouldOverfillTheMovieDurationIsRefused) {
    TempDir dir;
    WriteFileBytes(dir / "take.mov", PatternBytes(48, 1));
    constexpr std::int32_t kFull = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t kFrame = 1001;
    const std::string movie = Utf8FromPath(dir / "take-new.mov");
    const std::string source = Utf8FromPath(dir / "take.mov");
    {
        CQuickTimeMovie writer;
        ASSERT_TRUE(writer.CreateMovieFile(movie.c_str()));
        ASSERT_TRUE(writer.AddVideoTrack(1920, 1080, kVXHD, "Vellix HD", 60000, source.c_str()));
        EXPECT_EQ(writer.AddFrame(0, 12, kFull - kFrame - 1), FramePlacement::Placed);
        EXPECT_EQ(writer.AddFrame(12, 24, kFrame), FramePlacement::Placed);
        EXPECT_NE(writer.AddFrame(24, 36, kFrame), FramePlacement::Placed)
            << "one unit past the limit";
        EXPECT_EQ(writer.AddFrame(24, 36, 1), FramePlacement::Placed) << "the last unit still fits";
        EXPECT_NE(writer.AddFrame(36, 48, 1), FramePlacement::Placed);
        EXPECT_EQ(writer.Close(CQuickTimeMovie::OldMovie::Replace),
                  CQuickTimeMovie::StoreResult::Stored);
    }
    EXPECT_EQ(CountPackets(dir / "take-new.mov"), 3);
}

}  // namespace
}  // namespace tarnwick::test
