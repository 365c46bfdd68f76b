// Samples copied into the movie (AddMediaSample): the stored file is 'ftyp', an
// 'mdat' with a 64-bit size holding every copy in order, then 'moov' whose one data reference is
// the file itself; a refused sample adds nothing and leaves no bytes behind; copies and
// references never mix in one media; DataHGetFreeSpace64 gives the free space of the movie's
// folder.
#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include <filesystem>
#include <string>
#include <vector>

#include "runtime/errors.h"
#include "tests/runtime/movie_session.h"
#include "tests/support/atom_bytes.h"
#include "tests/support/ffprobe_report.h"
#include "tests/support/md5.h"
#include "tests/support/temp_files.h"

namespace tarnwick::test {
namespace {

namespace fs = std::filesystem;

// 3 MiB of source, so the case with a frame over 2 MiB at offset 8 still lies inside it.
constexpr std::size_t kSourceSize = 3 << 20;

// One CopyFrame call: the source offset, the byte count and the result the call must return.
struct Copy {
    std::uint64_t offset;
    std::uint32_t size;
    OSErr result;
};

// The offset just past the type of the first atom of that type in the bytes: the tables looked
// at here occur once.
std::size_t Find(const std::vector<std::uint8_t>& bytes, const std::string& type) {
    for (std::size_t at = 0; at + 4 <= bytes.size(); ++at) {
        if (TypeAt(bytes, at) == type) {
            return at + 4;
        }
    }
    // 0 when the type is not present.
    return 0;
}

TEST(CopiedSamples, AreStoredInOrderInTheMoviesOwnMediaDataAndRefusalsLeaveNothing) {
    struct Case {
        const char* what;
        std::vector<Copy> copies;
    };
    const Case cases[] = {
        {"frames in file order", {{100, 5000, noErr}, {5100, 7000, noErr}, {20000, 64, noErr}}},
        {"a frame of more than 2 MiB", {{8, (2 << 20) + 12, noErr}}},
        {"frames out of order and repeated",
         {{9000, 300, noErr}, {4, 300, noErr}, {4, 300, noErr}}},
        {"a frame larger than the bytes handed over is refused and the next one placed",
         {{64, 1000, noErr}, {kSourceSize - 10, 100, runtime::paramErr}, {2000, 500, noErr}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh folder and source, so no movie or sample carries over between
        // cases.
        TempDir dir;
        WriteFileBytes(dir / "take.mov", PatternBytes(kSourceSize, 3));
        {
            MovieSession session;
            ASSERT_EQ(session.Create(Utf8FromPath(dir / "take-new.mov")), noErr);
            ASSERT_EQ(session.AddVideoTrack(Utf8FromPath(dir / "take.mov")), noErr);
            for (const Copy& copy : c.copies) {
                EXPECT_EQ(session.CopyFrame(copy.offset, copy.size), copy.result);
            }
            ASSERT_EQ(session.Close(), noErr);
        }
        // Only accepted copies are stored, so the expected layout and size are built from those
        // alone.
        std::vector<Copy> placed;
        std::uint64_t dataSize = 0;
        for (const Copy& copy : c.copies) {
            if (copy.result == noErr) {
                placed.push_back(copy);
                dataSize += copy.size;
            }
        }
        const std::vector<std::uint8_t> movie = ReadFileBytes(dir / "take-new.mov");
        // The layout is a 20-byte ftyp at 0, the mdat header at 20..35 and the copied bytes from
        // 36.
        ASSERT_GT(movie.size(), 36u + dataSize);
        EXPECT_EQ(TypeAt(movie, 4), "ftyp");
        EXPECT_EQ(U32At(movie, 20), 1u);  // a 64-bit size follows the type
        EXPECT_EQ(TypeAt(movie, 24), "mdat");
        // The 64-bit size counts the 16-byte header and the data. In the first case, 5000 + 7000 +
        // 64 = 12064, so the size is 12080.
        EXPECT_EQ((std::uint64_t{U32At(movie, 28)} << 32) | U32At(movie, 32), 16 + dataSize);
        // moov starts right after the last copied byte and runs to the end of the file.
        EXPECT_EQ(TypeAt(movie, 36 + dataSize + 4), "moov");
        EXPECT_EQ(U32At(movie, 36 + dataSize), movie.size() - 36 - dataSize);
        // One entry, the self-reference, which the sample description names.
        const std::size_t dref = Find(movie, "dref");
        // After dref's type come version/flags, then the entry count (1) at +4, the entry's size
        // at +8 and its type at +12. The size is 12, so the entry has no body beyond its flags,
        // which are 1 at +16.
        EXPECT_EQ(U32At(movie, dref + 4), 1u);
        EXPECT_EQ(U32At(movie, dref + 8), 12u);
        EXPECT_EQ(U32At(movie, dref + 16), 1u);
        const std::size_t stsd = Find(movie, "stsd");
        // The offset skips stsd's version/flags and entry count (8), the entry's size (4), its
        // format (4) and 6 reserved bytes. That lands on the big-endian data reference index,
        // which must point at entry 1.
        EXPECT_EQ(movie[stsd + 8 + 4 + 4 + 6] * 256 + movie[stsd + 8 + 4 + 4 + 7], 1);

        const ProbeReport report = ProbeMovieWithDefaults(dir / "take-new.mov");
        ASSERT_TRUE(report.ok) << report.output;
        ASSERT_EQ(report.packets.size(), placed.size());
        // Packets follow one another from byte 36 in the order they were copied. A repeated copy
        // is stored again at its own position rather than shared.
        std::int64_t position = 36;
        for (std::size_t i = 0; i < placed.size(); ++i) {
            EXPECT_EQ(report.packets[i].pos, position) << i;
            EXPECT_EQ(report.packets[i].dataHash,
                      DataHashOfRange(dir / "take.mov", placed[i].offset, placed[i].size))
                << i;
            position += placed[i].size;
        }
    }
}

TEST(CopiedSamples, NeverMixWithReferencesInOneMedia) {
    TempDir dir;
    WriteFileBytes(dir / "take.mov", PatternBytes(4096, 3));
    for (const bool copyFirst : {true, false}) {
        SCOPED_TRACE(copyFirst ? "a reference after a copy" : "a copy after a reference");
        MovieSession session;
        ASSERT_EQ(
            session.Create(Utf8FromPath(dir / (copyFirst ? "copy-first.mov" : "copy-last.mov"))),
            noErr);
        ASSERT_EQ(session.AddVideoTrack(Utf8FromPath(dir / "take.mov")), noErr);
        // The first sample fixes whether this media copies or references. The other kind is then
        // refused with paramErr and adds no duration, so only the first sample's 1 remains.
        ASSERT_EQ(copyFirst ? session.CopyFrame(0, 100) : session.AddFrame(0, 100), noErr);
        EXPECT_EQ(copyFirst ? session.AddFrame(100, 100) : session.CopyFrame(100, 100),
                  runtime::paramErr);
        EXPECT_EQ(GetMediaDuration(session.media()), 1);
    }
}

// The bytes are those at the offset in the handle; bytes the handle does not hold, a handle that
// is none, and no media are refused and add nothing.
TEST(CopiedSamples, AreTheBytesAtTheirOffsetInTheHandle) {
    struct Case {
        const char* what;
        std::int32_t inOffset;
        std::uint32_t size;
        bool liveHandle;
        bool liveMedia;
        OSErr result;
    };
    const Case cases[] = {
        {"the bytes after a prefix", 10, 90, true, true, noErr},
        {"the whole handle", 0, 100, true, true, noErr},
        {"one byte past the handle", 11, 90, true, true, runtime::paramErr},
        {"a negative offset", -1, 90, true, true, runtime::paramErr},
        {"no bytes", 0, 0, true, true, runtime::paramErr},
        {"a disposed handle", 0, 100, false, true, runtime::nilHandleErr},
        {"no media", 0, 100, true, false, runtime::invalidMedia},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        WriteFileBytes(dir / "take.mov", PatternBytes(4096, 3));
        const std::vector<std::uint8_t> pattern = PatternBytes(100, 7);
        {
            MovieSession session;
            ASSERT_EQ(session.Create(Utf8FromPath(dir / "take-new.mov")), noErr);
            ASSERT_EQ(session.AddVideoTrack(Utf8FromPath(dir / "take.mov")), noErr);
            // A 100-byte handle filled with pattern 7, so the stored sample can be checked against
            // a known slice of it.
            Handle bytes = NewHandleClear(100);
            std::copy(pattern.begin(), pattern.end(), *bytes);
            if (!c.liveHandle) {
                DisposeHandle(bytes);
            }
            // Starts at -1 so a refused call can be seen to leave it untouched, while the first
            // accepted sample gets time 0.
            TimeValue sampleTime = -1;
            EXPECT_EQ(AddMediaSample(c.liveMedia ? session.media() : nullptr, bytes, c.inOffset,
                                     c.size, 1, session.description(), 1, 0, &sampleTime),
                      c.result);
            EXPECT_EQ(sampleTime, c.result == noErr ? 0 : -1);
            // A refused call adds nothing, so the media stays at duration 0.
            EXPECT_EQ(GetMediaDuration(session.media()), c.result == noErr ? 1 : 0);
            if (c.liveHandle) {
                DisposeHandle(bytes);
            }
            ASSERT_EQ(session.Close(), noErr);
        }
        if (c.result != noErr) {
            continue;
        }
        const ProbeReport report = ProbeMovieWithDefaults(dir / "take-new.mov");
        ASSERT_TRUE(report.ok) << report.output;
        ASSERT_EQ(report.packets.size(), 1u);
        // Every accepted case reads up to the end of the pattern (10 + 90 and 0 + 100 both reach
        // 100), so the expected bytes run from inOffset to the end.
        const std::vector<std::uint8_t> stored(pattern.begin() + c.inOffset, pattern.end());
        WriteFileBytes(dir / "expected", stored);
        EXPECT_EQ(report.packets[0].dataHash, DataHashOfRange(dir / "expected", 0, stored.size()));
    }
}

TEST(CopiedSamples, FreeSpaceIsTheMovieFoldersOwn) {
    TempDir dir;
    MovieSession session;
    ASSERT_EQ(session.Create(Utf8FromPath(dir / "take-new.mov")), noErr);
    wide bytes{};
    ASSERT_EQ(DataHGetFreeSpace64(session.dataHandler(), &bytes), noErr);
    struct statvfs volume {};
    ASSERT_EQ(statvfs(dir.path().c_str(), &volume), 0);
    const std::uint64_t reported =
        (std::uint64_t{static_cast<std::uint32_t>(bytes.hi)} << 32) | bytes.lo;
    // The free space is the blocks available to an unprivileged process times the fragment size.
    const std::uint64_t expected = std::uint64_t{volume.f_bavail} * volume.f_frsize;
    // Other writers on the machine move the figure a little between the two questions.
    EXPECT_NEAR(static_cast<double>(reported), static_cast<double>(expected), 64.0 * (1 << 20));
    // Without a data handler the call fails with invalidComponentID.
    EXPECT_EQ(DataHGetFreeSpace64(nullptr, &bytes), runtime::invalidComponentID);
}

}  // namespace
}  // namespace tarnwick::test
