// The scan over a medium that fails: a read error is not the end of the file. Frames whose bytes
// can all be read are found exactly as in a healthy file, a frame touching unreadable bytes is
// dropped, and the reader tells how many bytes it could not read and where the first lies.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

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

// Frames of 6,000 bytes with 10,000 bytes of filler after each, over several read blocks.
struct Layout {
    Bytes file;
    std::vector<Extent> frames;
};

Layout MakeLayout(std::size_t lead) {
    Layout layout{Fill(lead), {}};
    for (int i = 0; i < 300; ++i) {
        const FileOffset start = layout.file.size();
        Append(layout.file, Cat({kStart, Fill(6000 - 12), kEnd1, kEnd2}));
        layout.frames.push_back({start, layout.file.size()});
        Append(layout.file, Fill(10000));
    }
    return layout;
}

struct ReadErrorCase {
    std::string name;
    std::function<std::vector<BadRange>(const Layout&)> bad;
    std::size_t lead = 0;  // bytes before the first frame; the scan starts there
};

std::vector<ReadErrorCase> ReadErrorCases() {
    using L = const Layout&;
    return {
        {"NoBadBytes", [](L) { return std::vector<BadRange>{}; }},
        {"InsideAFrame",
         [](L l) {
             return std::vector<BadRange>{{l.frames[10].start + 1000, l.frames[10].start + 1100}};
         }},
        {"BetweenFrames",
         [](L l) {
             return std::vector<BadRange>{{l.frames[10].end + 16, l.frames[10].end + 116}};
         }},
        {"OnTheLastWordOfAFrame",
         [](L l) {
             return std::vector<BadRange>{{l.frames[10].end - 1, l.frames[10].end}};
         }},
        {"AcrossSeveralFrames",
         [](L l) {
             return std::vector<BadRange>{{l.frames[20].start + 500, l.frames[24].end + 300}};
         }},
        {"MegabytesLong",
         [](L l) {
             return std::vector<BadRange>{{l.frames[5].start, l.frames[200].start + 100}};
         }},
        {"AcrossAReadBlock",
         [](L) {
             return std::vector<BadRange>{{kBlock - 50, kBlock + 50}};
         }},
        {"AtTheStart",
         [](L) {
             return std::vector<BadRange>{{0, 10}};
         }},
        {"ToTheEnd",
         [](L l) {
             return std::vector<BadRange>{{l.frames[290].start + 4, l.file.size()}};
         }},
        {"SeveralRanges",
         [](L l) {
             return std::vector<BadRange>{{l.frames[3].start + 8, l.frames[3].start + 9},
                                          {l.frames[7].end + 5000, l.frames[9].start + 3},
                                          {3 * kBlock, 3 * kBlock + 1}};
         }},
        {"OffTheWordGridOfZero",
         [](L l) {
             return std::vector<BadRange>{{l.frames[10].start + 1000, l.frames[10].start + 1100}};
         },
         2},
        // A failure that passes when the bytes are asked for again loses nothing.
        {"FailsOnce",
         [](L l) {
             return std::vector<BadRange>{
                 {l.frames[10].start + 1000, l.frames[10].start + 1100, 1}};
         }},
        {"FailsTwice",
         [](L l) {
             return std::vector<BadRange>{
                 {l.frames[10].start + 1000, l.frames[10].start + 1100, 2}};
         }},
    };
}

void PrintTo(const ReadErrorCase& scan, std::ostream* out) {
    *out << scan.name;
}

// What a range that stays bad costs: its bytes and the rest of the piece of its last byte.
std::vector<Extent> UnreadablePieces(const std::vector<BadRange>& bad, FileOffset size) {
    std::vector<Extent> lost;
    for (const BadRange& range : bad) {
        if (range.failures == BadRange::kForGood) {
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
    const Layout layout = MakeLayout(scan.lead);
    const std::vector<BadRange> bad = scan.bad(layout);
    const std::vector<Extent> lost = UnreadablePieces(bad, layout.file.size());
    std::vector<Extent> expected;
    for (const Extent& frame : layout.frames) {
        if (!Touches(frame, lost)) {
            expected.push_back(frame);
        }
    }
    FileOffset lostBytes = 0;
    for (const Extent& piece : lost) {
        lostBytes += piece.end - piece.start;
    }

    TempSource source(layout.file);
    FailingMedium reader(source.path(), bad);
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
// failure in a row and ends after a few dozen reads, not one per piece.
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
    EXPECT_LT(reader.Reads(), 100u);
    // A second search over the same bytes counts them once.
    EXPECT_TRUE(reader.FindNextFrame(0, start, end, type));
    EXPECT_FALSE(reader.FindNextFrame(end, start, end, type));
    EXPECT_EQ(reader.UnreadableBytes(), size - kBlock);
    EXPECT_LT(reader.Reads(), 200u);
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
