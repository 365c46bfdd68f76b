// The scan over a medium that fails: a read error is not the end of the file. Frames whose bytes
// can all be read are found exactly as in a healthy file, a frame touching unreadable bytes is
// dropped, and the reader tells how many bytes it could not read and where the first lies.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "bitstream/read_policy.h"
#include "bitstream/vellix_bitstream.h"
#include "byte_layout.h"
#include "failing_medium.h"
#include "temp_source.h"

namespace {

constexpr FileOffset kBlock = kReadBlockSize;
constexpr FileOffset kPiece = kReadPieceSize;

struct Extent {
    FileOffset start;
    FileOffset end;
    bool operator==(const Extent&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Extent& extent) {
    return out << "[" << extent.start << ", " << extent.end << ")";
}

// 300 frames of 6,000 bytes, each followed by 10,000 bytes of filler: over several read blocks.
constexpr std::size_t kFrames = 300;
constexpr FileOffset kFrameBytes = 6000;
constexpr FileOffset kFrameSpacing = 16000;
constexpr FileOffset kLayoutSize = kFrames * kFrameSpacing;

constexpr FileOffset FrameStart(std::size_t frame) {
    return frame * kFrameSpacing;
}
constexpr FileOffset FrameEnd(std::size_t frame) {
    return FrameStart(frame) + kFrameBytes;
}

// The layout after lead bytes, and its frames.
Bytes MakeLayout(std::size_t lead, std::vector<Extent>& frames) {
    Bytes file = Fill(lead);
    for (std::size_t i = 0; i < kFrames; ++i) {
        frames.push_back({lead + FrameStart(i), lead + FrameEnd(i)});
        Append(file, Cat({kStart, Fill(kFrameBytes - 12), kEnd1, kEnd2,
                          Fill(kFrameSpacing - kFrameBytes)}));
    }
    return file;
}

struct ReadErrorCase {
    std::string name;
    std::vector<BadRange> bad;
    std::size_t lead = 0;  // bytes before the layout; the scan starts there
};

std::vector<ReadErrorCase> ReadErrorCases() {
    return {
        {"NoBadBytes", {}},
        {"InsideAFrame", {{FrameStart(10) + 1000, FrameStart(10) + 1100}}},
        {"BetweenFrames", {{FrameEnd(10) + 16, FrameEnd(10) + 116}}},
        {"OnTheLastWordOfAFrame", {{FrameEnd(10) - 1, FrameEnd(10)}}},
        {"AcrossSeveralFrames", {{FrameStart(20) + 500, FrameEnd(24) + 300}}},
        {"MegabytesLong", {{FrameStart(5), FrameStart(200) + 100}}},
        {"AcrossAReadBlock", {{kBlock - 50, kBlock + 50}}},
        {"AtTheStart", {{0, 10}}},
        {"ToTheEnd", {{FrameStart(290) + 4, kLayoutSize}}},
        {"SeveralRanges",
         {{FrameStart(3) + 8, FrameStart(3) + 9},
          {FrameEnd(7) + 5000, FrameStart(9) + 3},
          {3 * kBlock, 3 * kBlock + 1}}},
        {"OffTheWordGridOfZero", {{FrameStart(10) + 1002, FrameStart(10) + 1102}}, 2},
        // A failure that passes when the bytes are asked for again loses nothing: a piece is
        // given up only when its own read fails twice, after the block read over it failed too.
        {"FailsOnce", {{FrameStart(10) + 1000, FrameStart(10) + 1100, 1}}},
        {"FailsTwice", {{FrameStart(10) + 1000, FrameStart(10) + 1100, 2}}},
        {"FailsThreeTimesIsGivenUp", {{FrameStart(10) + 1000, FrameStart(10) + 1100, 3}}},
        // Two pieces given up in a row start a skip, whose first probe (in frame 6) fails, as the
        // block read over it did: the read back from the skip's readable piece goes over it and
        // reads it, so that only the run's own pieces are given up.
        {"AProbeOfASkipThatFailedOnceIsReadOnTheWayBack",
         {{20 * kPiece, 22 * kPiece}, {24 * kPiece, 24 * kPiece + 4, 2}}},
    };
}

void PrintTo(const ReadErrorCase& scan, std::ostream* out) {
    *out << scan.name;
}

// What a range that fails three times or more costs: its bytes and the rest of the piece of its
// last byte.
std::vector<Extent> UnreadablePieces(const std::vector<BadRange>& bad, FileOffset size) {
    std::vector<Extent> lost;
    for (const BadRange& range : bad) {
        if (range.failures == BadRange::kForGood || range.failures >= 3) {
            const FileOffset end = (range.end + kPiece - 1) / kPiece * kPiece;
            lost.push_back({range.begin, std::min(end, size)});
        }
    }
    return lost;
}

bool Touches(const Extent& frame, const std::vector<Extent>& lost) {
    for (const Extent& piece : lost) {
        if (frame.start < piece.end && piece.start < frame.end) {
            return true;
        }
    }
    return false;
}

class ReadError : public testing::TestWithParam<ReadErrorCase> {};

TEST_P(ReadError, RescuesEveryFrameWhoseBytesCanBeRead) {
    const ReadErrorCase& scan = GetParam();
    std::vector<Extent> frames;
    const Bytes file = MakeLayout(scan.lead, frames);
    const std::vector<Extent> lost = UnreadablePieces(scan.bad, file.size());
    std::vector<Extent> expected;
    for (const Extent& frame : frames) {
        if (!Touches(frame, lost)) {
            expected.push_back(frame);
        }
    }
    FileOffset lostBytes = 0;
    for (const Extent& piece : lost) {
        lostBytes += piece.end - piece.start;
    }

    TempSource source(file);
    FailingMedium reader(source.path(), scan.bad);
    ASSERT_TRUE(reader.IsOpen());
    std::vector<Extent> found;
    FileOffset start = 0;
    FileOffset end = 0;
    FrameType type = 0;
    FileOffset from = scan.lead;
    while (reader.FindNextFrame(from, start, end, type)) {
        found.push_back({start, end});
        EXPECT_EQ(reader.Tell(), end);
        from = end;
    }

    EXPECT_EQ(found, expected);
    EXPECT_EQ(reader.UnreadableBytes(), lostBytes);
    EXPECT_EQ(reader.FirstUnreadableOffset(), lost.empty() ? 0 : lost.front().start);
}

INSTANTIATE_TEST_SUITE_P(BadRanges, ReadError, testing::ValuesIn(ReadErrorCases()),
                         [](const testing::TestParamInfo<ReadErrorCase>& info) {
                             return info.param.name;
                         });

// A dead card: every read after its first MiB fails. The scan skips ahead further after each
// failure in a row, then goes back over the skipped bytes with probes that grow apart toward the
// middle of the run: a few dozen reads for a GiB, not one per MiB (1,024) or per piece.
TEST(ReadErrorRun, ASourceDeadAfterItsFirstMiBEndsAfterFewReads) {
    Bytes first = Cat({kStart, Fill(1000), kEnd1, kEnd2});
    const Bytes across = Cat({kStart, Fill(2000), kEnd1, kEnd2});
    Append(first, Fill(kBlock - first.size() - 1000));
    Append(first, across);
    TempSource source(first);
    const FileOffset size = FileOffset{1} << 30;
    std::error_code error;
    std::filesystem::resize_file(source.path(), size, error);
    if (error) {
        GTEST_SKIP() << "no room for a sparse file of 1 GiB: " << error.message();
    }

    FailingMedium reader(source.path(), {{kBlock, size}});
    FileOffset start = 0;
    FileOffset end = 0;
    FrameType type = 0;
    ASSERT_TRUE(reader.FindNextFrame(0, start, end, type));
    EXPECT_EQ(start, 0u);
    EXPECT_FALSE(reader.FindNextFrame(end, start, end, type));  // the frame across 1 MiB is lost
    EXPECT_EQ(reader.UnreadableBytes(), size - kBlock);
    EXPECT_EQ(reader.FirstUnreadableOffset(), kBlock);
    EXPECT_LT(reader.Reads(), 60u);
    // A second search over the same bytes counts them once, and does not ask for them again.
    const std::size_t reads = reader.Reads();
    EXPECT_TRUE(reader.FindNextFrame(0, start, end, type));
    EXPECT_FALSE(reader.FindNextFrame(end, start, end, type));
    EXPECT_EQ(reader.UnreadableBytes(), size - kBlock);
    EXPECT_LT(reader.Reads(), reads + 10);
}

// A file cut while it is scanned: the bytes it had when it was opened but no longer gives are
// counted as unreadable, and the frames in them are not found.
TEST(ReadErrorRun, AFileCutWhileScannedCountsTheBytesItNoLongerGives) {
    std::vector<Extent> frames;
    const Bytes file = MakeLayout(0, frames);
    TempSource source(file);
    FailingMedium reader(source.path(), {});
    FileOffset start = 0;
    FileOffset end = 0;
    FrameType type = 0;
    ASSERT_TRUE(reader.FindNextFrame(0, start, end, type));
    const FileOffset cut = 3 * kBlock + 100;
    std::filesystem::resize_file(source.path(), cut);
    std::vector<Extent> found = {{start, end}};
    while (reader.FindNextFrame(end, start, end, type)) {
        found.push_back({start, end});
    }
    std::vector<Extent> expected;
    std::copy_if(frames.begin(), frames.end(), std::back_inserter(expected),
                 [&](const Extent& frame) { return frame.end <= cut; });
    EXPECT_EQ(found, expected);
    EXPECT_EQ(reader.UnreadableBytes(), file.size() - cut);
    EXPECT_EQ(reader.FirstUnreadableOffset(), cut);
}

// The repair job reads the frame-header block with Read: a failure that passes is tried again,
// and bytes that stay unreadable end the read short.
TEST(ReadErrorRun, TheHeaderReadTriesAFailedReadAgain) {
    const Bytes header = Fill(8192);
    TempSource source(Cat({kStart, kEnd1, kEnd2, header}));
    for (const int failures : {1, BadRange::kForGood}) {
        SCOPED_TRACE(failures);
        FailingMedium reader(source.path(), {{12 + 100, 12 + 200, failures}});
        FileOffset start = 0;
        FileOffset end = 0;
        FrameType type = 0;
        ASSERT_TRUE(reader.FindNextFrame(0, start, end, type));
        Bytes block(4096);
        EXPECT_EQ(reader.Read(block.data(), 4096), failures == 1 ? 4096u : 100u);
    }
}

}  // namespace
