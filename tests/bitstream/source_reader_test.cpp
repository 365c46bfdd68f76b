// The reader's life and positioning: opening, refusing, reading and sizing, alone and between
// frame searches, and a whole run in the order the repair job calls it; copies of the bytes behind
// the scan.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "bitstream/vellix_bitstream.h"
#include "byte_layout.h"
#include "failing_medium.h"
#include "temp_source.h"

namespace {

struct Extent {
    FileOffset start;
    FileOffset end;
    bool operator==(const Extent&) const = default;
};

// Bytes 0, 1, 2, ... (mod 251): tells from where a read took its bytes.
Bytes Counting(std::size_t count) {
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<unsigned char>(i % 251);
    }
    return bytes;
}

// Counting bytes with the one frame in them ending at end: a search from end - 12 leaves the
// reader there, as the repair job finds it.
Bytes CountingWithFrameEndingAt(std::size_t count, std::size_t end) {
    Bytes bytes = Counting(count);
    const Bytes frame = Cat({kStart, kEnd1, kEnd2});
    std::copy(frame.begin(), frame.end(), bytes.begin() + static_cast<std::ptrdiff_t>(end - 12));
    return bytes;
}

// Leaves reader at end, just past the frame that ends there.
void StandAtFrameEnd(vellix_bitstream& reader, FileOffset end) {
    FileOffset start = 0;
    FileOffset found = 0;
    FrameType type = 0;
    ASSERT_TRUE(reader.FindNextFrame(end - 12, start, found, type));
    ASSERT_EQ(found, end);
}

void ExpectNoFrame(vellix_bitstream& reader) {
    FileOffset start = 99;
    FileOffset end = 99;
    FrameType type = 99;
    EXPECT_FALSE(reader.FindNextFrame(0, start, end, type));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 0u);
    EXPECT_EQ(type, 0);
}

TEST(SourceReader, WithoutPathHoldsNothing) {
    vellix_bitstream reader;
    EXPECT_FALSE(reader.IsOpen());
    ExpectNoFrame(reader);
    unsigned char buffer[16];
    EXPECT_EQ(reader.Read(buffer, sizeof buffer), 0u);
    EXPECT_FALSE(reader.LastReadCut());
    EXPECT_EQ(reader.Tell(), 0u);
    EXPECT_EQ(reader.GetSize(), 0u);
}

TEST(SourceReader, MissingFileIsNotOpened) {
    TempSource folder;
    const std::string missing = (folder.folder() / "missing.mov").string();
    vellix_bitstream reader(missing.c_str());
    EXPECT_FALSE(reader.IsOpen());
    unsigned char buffer[16];
    EXPECT_EQ(reader.Read(buffer, sizeof buffer), 0u);
    ExpectNoFrame(reader);
    reader.Close();
    EXPECT_FALSE(reader.IsOpen());
}

TEST(SourceReader, FolderIsNotOpened) {
    TempSource source;
    vellix_bitstream reader(source.folder().string().c_str());
    EXPECT_FALSE(reader.IsOpen());
    ExpectNoFrame(reader);
}

TEST(SourceReader, EmptyFileOpensWithSizeZero) {
    TempSource source;
    vellix_bitstream reader(source.path());
    ASSERT_TRUE(reader.IsOpen());
    EXPECT_EQ(reader.GetSize(), 0u);
    ExpectNoFrame(reader);
}

TEST(SourceReader, CloseTwiceLeavesNoStream) {
    TempSource source(Cat({kStart, kEnd1, kEnd2}));
    vellix_bitstream reader(source.path());
    ASSERT_TRUE(reader.IsOpen());
    reader.Close();
    reader.Close();
    EXPECT_FALSE(reader.IsOpen());
    ExpectNoFrame(reader);
}

// The reader is positioned only by the frame search: at a frame's end, or past the end of the
// file when the search started there.
TEST(SourceReader, ReadsFromWhereTheSearchLeftIt) {
    TempSource source(CountingWithFrameEndingAt(1000, 300));
    vellix_bitstream reader(source.path());
    ASSERT_TRUE(reader.IsOpen());
    StandAtFrameEnd(reader, 300);
    EXPECT_EQ(reader.Tell(), 300u);
    unsigned char buffer[32];
    EXPECT_EQ(reader.Read(buffer, sizeof buffer), sizeof buffer);
    EXPECT_EQ(buffer[0], 300 % 251);

    TempSource nearEnd(CountingWithFrameEndingAt(1000, 990));
    vellix_bitstream tail(nearEnd.path());
    StandAtFrameEnd(tail, 990);
    EXPECT_EQ(tail.Tell(), 990u);
    EXPECT_EQ(tail.Read(buffer, sizeof buffer), 10u);
    EXPECT_EQ(buffer[0], 990 % 251);

    FileOffset start = 0;
    FileOffset end = 0;
    FrameType type = 0;
    EXPECT_FALSE(tail.FindNextFrame(2000, start, end, type));
    EXPECT_EQ(tail.Read(buffer, sizeof buffer), 0u);
    EXPECT_FALSE(tail.LastReadCut());
}

TEST(SourceReader, GetSizeKeepsThePosition) {
    TempSource source(CountingWithFrameEndingAt(1000, 417));
    vellix_bitstream reader(source.path());
    ASSERT_TRUE(reader.IsOpen());
    StandAtFrameEnd(reader, 417);
    EXPECT_EQ(reader.GetSize(), 1000u);
    EXPECT_EQ(reader.Tell(), 417u);
    unsigned char byte = 0;
    EXPECT_EQ(reader.Read(&byte, 1), 1u);
    EXPECT_EQ(byte, 417 % 251);
}

// The repair job reads the frame-header block from the frame's end; that end may lie in the
// reader's first block, or several blocks on.
TEST(SourceReader, ReadsFromTheEndOfTheFrameFound) {
    for (const std::size_t lead : {std::size_t{0}, kReadBlockSize - 4, 2 * kReadBlockSize + 8}) {
        SCOPED_TRACE(lead);
        const Bytes header = Counting(5000);
        TempSource source(Cat({Fill(lead), kStart, kEnd1, kEnd2, header}));
        vellix_bitstream reader(source.path());
        FileOffset start = 0;
        FileOffset end = 0;
        FrameType type = 0;
        ASSERT_TRUE(reader.FindNextFrame(0, start, end, type));
        EXPECT_EQ(end, lead + 12);
        EXPECT_EQ(reader.GetSize(), lead + 12 + header.size());
        EXPECT_EQ(reader.Tell(), end);
        Bytes block(4096);
        ASSERT_EQ(reader.Read(block.data(), 4096), 4096u);
        EXPECT_TRUE(std::equal(block.begin(), block.end(), header.begin()));
        EXPECT_EQ(reader.Tell(), end + 4096);
        EXPECT_EQ(reader.Read(block.data(), 4096), header.size() - 4096);
    }
}

// Frames of many sizes, some longer than a read block, between runs of junk and near-misses;
// the reader is driven exactly as the repair job drives it.
TEST(SourceReader, FindsEveryFrameInTheRepairJobsCallingOrder) {
    // The first frame lies off the 4-byte grid of offset 0: it is found where it starts.
    Bytes file = Cat({Fill(10), kStart, kEnd1, kEnd2, Fill(42)});
    std::vector<Extent> expected = {{10, 22}};
    const std::size_t contents[] = {0, 1, 300, kReadBlockSize / 4, 7, kReadBlockSize / 2 + 3, 2, 0};
    for (const std::size_t words : contents) {
        const FileOffset start = file.size();
        Append(file, kStart);
        for (std::size_t i = 0; i < words; ++i) {
            // now and then a first end word followed by a miss
            Append(file, i % 5 == 3 && i + 1 < words ? kEnd1 : kWord);
        }
        Append(file, Cat({kEnd1, kEnd2}));
        expected.push_back({start, file.size()});
        if (words % 2 == 1) {
            Append(file, Cat({kEnd1, kEnd2, Fill(words * 4)}));
        }
    }
    Append(file, kStart);  // a frame cut by the end of the file

    TempSource source(file);
    vellix_bitstream reader(source.path());
    ASSERT_TRUE(reader.IsOpen());
    ASSERT_EQ(reader.GetSize(), file.size());
    std::vector<Extent> found;
    FileOffset start = 0;
    FileOffset end = 0;
    FrameType type = 0;
    FileOffset from = 0;
    while (reader.FindNextFrame(from, start, end, type)) {
        EXPECT_EQ(type, 3);
        found.push_back({start, end});
        if (found.size() == 1) {
            Bytes header(4096);
            reader.Read(header.data(), 4096);
        }
        from = end;
    }
    EXPECT_EQ(found, expected);
    EXPECT_EQ(start, file.size() - 4);
    EXPECT_EQ(type, 3);
    EXPECT_EQ(reader.Tell(), file.size());
}

// The bytes between frames are copied once the frame after them is found, when the scan has
// mostly moved on to the next block: they come from the block the scan holds or the one it held
// before, without a read, and are the file's bytes; from further back, in a read of their own,
// only up to where the held bytes begin.
TEST(SourceReader, CopiesBytesBehindTheScanFromTheTwoBlocksItHolds) {
    struct Case {
        const char* what;
        FileOffset position;
        std::size_t count;
        std::size_t reads;
    };
    const Case cases[] = {
        {"in the block the frame ends in", 2 * kReadBlockSize + 10, 64, 0},
        {"in the block before", kReadBlockSize + 500, 4096, 0},
        {"across the two blocks", 2 * kReadBlockSize - 5000, 10000, 0},
        {"two blocks back", 100, 4096, 1},
        {"from two blocks back into the block before", kReadBlockSize - 6000, 12000, 1},
    };
    const FileOffset frameEnd = 2 * kReadBlockSize + 100;
    const Bytes file = CountingWithFrameEndingAt(3 * kReadBlockSize, frameEnd);
    TempSource source(file);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FailingMedium reader(source.path(), {});
        FileOffset start = 0;
        FileOffset end = 0;
        FrameType type = 0;
        ASSERT_TRUE(reader.FindNextFrame(0, start, end, type));
        ASSERT_EQ(end, frameEnd);
        const std::size_t readsBefore = reader.Reads();
        Bytes copied(c.count);
        ASSERT_EQ(reader.CopyBytesAt(c.position, copied.data(), c.count), c.count);
        EXPECT_EQ(reader.Reads() - readsBefore, c.reads);
        EXPECT_TRUE(std::equal(copied.begin(), copied.end(),
                               file.begin() + static_cast<std::ptrdiff_t>(c.position)));
    }
}

// Scans from the file's start to the frame that ends at end: the reader then holds the block
// the frame ends in and the one before, as the repair job finds it.
void ScanToFrameEnd(vellix_bitstream& reader, FileOffset end) {
    FileOffset start = 0;
    FileOffset found = 0;
    FrameType type = 0;
    ASSERT_TRUE(reader.FindNextFrame(0, start, found, type));
    ASSERT_EQ(found, end);
}

// A copy reads again only what the two blocks no longer hold, in one read where the card allows.
// A read that fails is tried again piece by piece, each piece twice; a piece that fails both
// times is given up for every later copy, but is not among the bytes the scan gave up. The stop
// check is heard before each piece.
TEST(SourceReader, ReadsBytesAgainOnlyWhereTheBlocksNoLongerHoldThem) {
    struct Case {
        const char* what;
        FileOffset position;
        std::size_t count;
        std::vector<BadRange> failing;  // from after the scan on
        bool stop;
        ReadAgainResult result;
        std::size_t reads;
        std::size_t readsOfTheSameCopyAgain;
    };
    const BadRange once = {4096 + 100, 4096 + 110, 1};
    const BadRange forGood = {4096 + 100, 4096 + 110};
    const Case cases[] = {
        {"in the block the frame ends in",
         2 * kReadBlockSize + 10,
         64,
         {},
         false,
         ReadAgainResult::kRead,
         0,
         0},
        {"across the two blocks",
         2 * kReadBlockSize - 5000,
         10000,
         {},
         false,
         ReadAgainResult::kRead,
         0,
         0},
        {"two blocks back: one read", 100, 3 * 4096 - 100, {}, false, ReadAgainResult::kRead, 1, 1},
        {"from two blocks back into the block before: one read of what is not held",
         kReadBlockSize - 6000,
         12000,
         {},
         false,
         ReadAgainResult::kRead,
         1,
         1},
        {"a read failing once: its pieces from where it stopped",
         100,
         3 * 4096 - 100,
         {once},
         false,
         ReadAgainResult::kRead,
         3,
         1},
        {"a piece failing twice: given up, and never asked for again",
         100,
         3 * 4096 - 100,
         {forGood},
         false,
         ReadAgainResult::kGivenUp,
         3,
         0},
        {"a stop while a failing read is tried again",
         100,
         3 * 4096 - 100,
         {forGood},
         true,
         ReadAgainResult::kStopped,
         1,
         1},
        {"a stop is not heard where nothing fails",
         100,
         3 * 4096 - 100,
         {},
         true,
         ReadAgainResult::kRead,
         1,
         1},
    };
    const FileOffset frameEnd = 2 * kReadBlockSize + 100;
    const Bytes file = CountingWithFrameEndingAt(3 * kReadBlockSize, frameEnd);
    TempSource source(file);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FailingMedium reader(source.path(), {});
        ScanToFrameEnd(reader, frameEnd);
        reader.FailFromNow(c.failing);
        reader.SetStopCheck([&c] { return c.stop; });
        const FileOffset position = reader.Tell();
        for (const bool first : {true, false}) {
            const std::size_t reads = first ? c.reads : c.readsOfTheSameCopyAgain;
            const std::size_t readsBefore = reader.Reads();
            Bytes copied(c.count);
            const ReadAgainResult result =
                reader.ReadBytesAgain(c.position, c.position + c.count, copied.data());
            EXPECT_EQ(reader.Reads() - readsBefore, reads);
            if (first) {
                EXPECT_EQ(result, c.result);
            }
            if (result == ReadAgainResult::kRead) {
                EXPECT_TRUE(std::equal(copied.begin(), copied.end(),
                                       file.begin() + static_cast<std::ptrdiff_t>(c.position)));
            }
        }
        EXPECT_EQ(reader.UnreadableBytes(), 0u) << "the scan read every byte";
        EXPECT_EQ(reader.Tell(), position);
    }
}

// Bytes the scan gave up are not asked for again by a copy, nor are any bytes beside them in the
// same copy; a copy clear of them reads.
TEST(SourceReader, NeverReadsAgainBytesTheScanGaveUp) {
    const FileOffset frameEnd = 2 * kReadBlockSize + 100;
    const Bytes file = CountingWithFrameEndingAt(3 * kReadBlockSize, frameEnd);
    TempSource source(file);
    FailingMedium reader(source.path(), {{5000, 5010}});
    ScanToFrameEnd(reader, frameEnd);
    ASSERT_GT(reader.UnreadableBytes(), 0u);
    const FileOffset given = reader.UnreadableBytes();
    Bytes copied(8192);
    std::size_t readsBefore = reader.Reads();
    EXPECT_EQ(reader.ReadBytesAgain(4000, 4000 + 8192, copied.data()), ReadAgainResult::kGivenUp);
    EXPECT_EQ(reader.Reads(), readsBefore);
    readsBefore = reader.Reads();
    EXPECT_EQ(reader.ReadBytesAgain(0, 4096, copied.data()), ReadAgainResult::kRead);
    EXPECT_EQ(reader.Reads() - readsBefore, 1u);
    EXPECT_EQ(reader.UnreadableBytes(), given);
}

}  // namespace
