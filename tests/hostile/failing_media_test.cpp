// The built tool on a failing medium: a FUSE file system serves a damaged movie and answers EIO
// to reads that touch chosen byte ranges. Every frame whose bytes can be read is rescued, the run
// says how many bytes it could not read and where the first lies, and ffprobe reads every frame
// of the movie back through the same file system with its exact bytes. A self-contained movie
// holds copies of exactly the same frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/failing_media_mount.h"
#include "tests/support/ffprobe_report.h"
#include "tests/support/md5.h"
#include "tests/support/repair_expectations.h"
#include "tests/support/temp_files.h"
#include "tests/support/tool_runs.h"

namespace {

namespace fs = std::filesystem;
using namespace tarnwick::test;

constexpr std::uint64_t kPiece = 4096;  // what the tool gives up around a byte that fails
constexpr std::uint64_t kMiB = 1024 * 1024;

// The folder that backs a card, and the empty folder it is mounted on (in a folder of its own).
struct CardFolders {
    TempDir backing;
    TempDir top;
    fs::path mountpoint = top / "card";
    CardFolders() { fs::create_directory(mountpoint); }
};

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

std::vector<Frame> FramesOutside(const std::vector<Frame>& frames, const std::vector<Lost>& lost) {
    std::vector<Frame> outside;
    std::copy_if(frames.begin(), frames.end(), std::back_inserter(outside),
                 [&](const Frame& frame) { return !Touches(frame, lost); });
    return outside;
}

std::uint64_t BytesIn(const std::vector<Lost>& lost) {
    std::uint64_t bytes = 0;
    for (const Lost& stretch : lost) {
        bytes += stretch.end - stretch.begin;
    }
    return bytes;
}

// The size tags of every frame after the first, failing `failures` times (-1: for good): the size
// is read from the second frame found, and without one, from the bytes after the first.
std::vector<FailingRange> HeadersAfterTheFirst(const std::vector<Frame>& frames, int failures) {
    std::vector<FailingRange> ranges;
    for (std::size_t i = 1; i < frames.size(); ++i) {
        ranges.push_back({"take.mov", frames[i].start + 8, frames[i].start + 24, failures});
    }
    return ranges;
}

TEST(FailingMedia, RescuesEveryReadableFrameAndReportsTheBytesThatCouldNotBeRead) {
    const std::string missing = FailingMediaMount::MissingPart();
    if (!missing.empty()) {
        GTEST_SKIP() << "no FUSE file system can be mounted here: " << missing;
    }
    using Frames = std::vector<Frame>;
    struct Case {
        const char* what;
        std::function<std::vector<FailingRange>(const Frames&, std::uint64_t)> ranges;
        // Where the medium's reads end though the file is longer; none when null.
        std::function<std::uint64_t(const Frames&)> endsAt = nullptr;
        std::uint64_t blockSize = 0;  // the block size the file system reports
        // The second frame, whose first words hold the header's size tags, begins a 4 KiB piece
        // of its own; bytes failing there cut the header read short.
        bool headerPiece = false;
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
        {"two bad sectors 64 KiB apart",
         [](const Frames& f, std::uint64_t) {
             const std::uint64_t sector = (f[7].start + 8192) / kPiece * kPiece;
             return std::vector<FailingRange>{{"take.mov", sector, sector + 4},
                                              {"take.mov", sector + 65536, sector + 65540}};
         }},
        {"a sector failing once right after a bad one",
         [](const Frames& f, std::uint64_t) {
             const std::uint64_t sector = (f[7].start + 8192) / kPiece * kPiece;
             return std::vector<FailingRange>{
                 {"take.mov", sector, sector + 4},
                 {"take.mov", sector + kPiece, sector + kPiece + 4, 1}};
         }},
        {"a readable island between two bad runs",
         [](const Frames& f, std::uint64_t size) {
             return std::vector<FailingRange>{{"take.mov", f[3].start + 100, f[10].start},
                                              {"take.mov", f[27].end + 100, size}};
         }},
        // A bad sector in the second half of an 8 KiB stretch: a buffered read of the piece
        // before it would span both.
        {"a file system that reports 64 KiB blocks",
         [](const Frames& f, std::uint64_t) {
             const std::uint64_t sector = ((f[7].start + 8192) / 8192 * 2 + 1) * kPiece;
             return std::vector<FailingRange>{{"take.mov", sector, sector + 4}};
         },
         nullptr, 65536},
        {"reads that end early",
         [](const Frames&, std::uint64_t) { return std::vector<FailingRange>{}; },
         [](const Frames& f) { return f[20].start + 1000; }},
        {"a header that cannot be read",
         [](const Frames& f, std::uint64_t) { return HeadersAfterTheFirst(f, -1); }, nullptr, 0,
         true},
        {"a header read that fails once",
         [](const Frames& f, std::uint64_t) { return HeadersAfterTheFirst(f, 1); }, nullptr, 0,
         true},
    };
    // Frames back to back: the header block that gives the track's size follows the first frame
    // found whichever it is.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CardFolders folders;
        const TempDir& backing = folders.backing;
        const fs::path& mountpoint = folders.mountpoint;
        std::vector<Frame> frames =
            GenerateDamagedMovie(backing / "take.mov",
                                 {"--frames", "40", "--frame-bytes", "65536", "--junk-bytes", "0"});
        if (c.headerPiece) {
            const std::uint64_t junk = (kPiece - frames[0].end % kPiece) % kPiece;
            frames = GenerateDamagedMovie(
                backing / "take.mov",
                {"--frames", "40", "--frame-bytes", "65536", "--junk-bytes", std::to_string(junk)});
        }
        const std::uint64_t size = fs::file_size(backing / "take.mov");
        const std::vector<FailingRange> ranges = c.ranges(frames, size);
        std::vector<Lost> lost = LostPieces(ranges, size);
        FailingMediaBehaviour behaviour;
        behaviour.blockSize = c.blockSize;
        if (c.endsAt) {
            behaviour.endingName = "take.mov";
            behaviour.endsAt = c.endsAt(frames);
            lost.push_back({behaviour.endsAt, size});
        }
        const std::vector<Frame> readable = FramesOutside(frames, lost);
        const std::uint64_t lostBytes = BytesIn(lost);

        // Each kind of movie on a fresh mount: reads that fail once fail again for each.
        for (const bool selfContained : {false, true}) {
            SCOPED_TRACE(selfContained ? "self-contained movie" : "reference movie");
            // Each kind makes a movie of its own: a run without a frame keeps an earlier movie.
            fs::remove(backing / "take-new.mov");
            FailingMediaMount card(backing.path(), mountpoint, ranges, {}, behaviour);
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
            // Without a readable frame there is no header either: the command line's size holds;
            // so it does when the header's bytes cannot be read, and the run says so.
            const bool none = readable.empty();
            const bool headerCut = c.headerPiece && lostBytes > 0;
            const std::string headerError =
                headerCut ? Line("ERROR:  Could not read the frame header at file position %" PRIu64
                                 " of take.mov: the movie has the command line's size\n",
                                 frames[0].end)
                          : "";
            EXPECT_EQ(run.output,
                      Opening("take.mov", "take-new.mov", 2048, 1152, 25.0, selfContained) +
                          (none ? "ERROR:  parsing Vellix bitstream failed\n" : "") + headerError +
                          ProgressLines(readable, size) + error + Report(readable.size()));
            EXPECT_EQ(run.exitCode, lostBytes > 0 ? 1 : 0);
            const bool commandLineSize = none || headerCut;
            const auto expect =
                selfContained ? ExpectSelfContainedMovieOfFrames : ExpectMovieOfFrames;
            expect(mountpoint / "take-new.mov", backing / "take.mov", readable,
                   commandLineSize ? 2048 : 1920, commandLineSize ? 1152 : 1080, "1/25", 1);
        }
    }
}

// The medium's log of the tool's reads: how many failed, and where the first read that worked
// inside [begin, end) began.
struct ReadsLogged {
    std::size_t failed = 0;
    std::optional<std::uint64_t> firstReadInside;
};

ReadsLogged ReadLog(const fs::path& log, const Lost& inside) {
    ReadsLogged reads;
    std::ifstream lines(log);
    std::string outcome;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    while (lines >> outcome >> offset >> length) {
        reads.failed += outcome == "EIO" ? 1 : 0;
        if (outcome == "ok" && !reads.firstReadInside && offset >= inside.begin &&
            offset < inside.end) {
            reads.firstReadInside = offset;
        }
    }
    return reads;
}

// A card dead from some point on is given up in a few dozen failed reads however long it is: the
// run back over it probes, 1 MiB apart next to its ends and further apart toward its middle. A
// readable island that a probe finds is read outward both ways; one the probes pass over is still
// found by --thorough, which tries every 4 KiB piece of the run once.
TEST(FailingMedia, GivesUpADeadRunInFewReadsAndReadsTheIslandsFoundInItOutward) {
    const std::string missing = FailingMediaMount::MissingPart();
    if (!missing.empty()) {
        GTEST_SKIP() << "no FUSE file system can be mounted here: " << missing;
    }
    struct Case {
        const char* what;
        Lost dead;    // up to the end of the card's file: frames, then a hole
        Lost island;  // readable bytes inside the dead run; none when empty
        bool thorough;
        bool islandFound;
        std::size_t mostFailedReads;
    };
    const Lost run = {2 * kMiB, 40 * kMiB};
    // 1 MiB long and 10 MiB into the run: it lies between two probes.
    const Lost deep = {12 * kMiB, 13 * kMiB};
    const Case cases[] = {
        {"a card dead after 10 MiB of 2 GiB", {10 * kMiB, 2048 * kMiB}, {}, false, false, 80},
        // 3 MiB long and 2 MiB from the end of the run: no probe passes over it.
        {"an island near the end of a dead run", run, {35 * kMiB, 38 * kMiB}, false, true, 60},
        {"an island in the middle of a dead run", run, deep, false, false, 60},
        {"an island in the middle of a dead run, tried piece by piece", run, deep, true, true,
         38 * kMiB / kPiece},
        // The card's last 72 KiB, after the last probe of a run that the skip passed over to the
        // end: the card's last piece is probed, and the tail is read back from there, neither
        // missed nor counted.
        {"a readable tail after the last probe of a dead run",
         {2 * kMiB, 41 * kMiB - kPiece},
         {41908 * 1024, 41 * kMiB - kPiece},
         false,
         true,
         60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CardFolders folders;
        const TempDir& backing = folders.backing;
        const fs::path& mountpoint = folders.mountpoint;
        const std::vector<Frame> frames = GenerateDamagedMovie(
            backing / "take.mov",
            {"--frames", "600", "--frame-bytes", "65536", "--junk-bytes", "0"});
        fs::resize_file(backing / "take.mov",
                        std::max(c.dead.end, fs::file_size(backing / "take.mov")));
        const std::uint64_t size = fs::file_size(backing / "take.mov");
        std::vector<FailingRange> ranges = {{"take.mov", c.dead.begin, c.island.begin},
                                            {"take.mov", c.island.end, size}};
        if (c.island.begin == c.island.end) {
            ranges = {{"take.mov", c.dead.begin, size}};
        }
        std::vector<Lost> lost = {{c.dead.begin, size}};
        if (c.islandFound) {
            lost = {{c.dead.begin, c.island.begin}, {c.island.end, size}};
        }
        const std::vector<Frame> readable = FramesOutside(frames, lost);
        const std::uint64_t lostBytes = BytesIn(lost);
        const fs::path log = folders.top / "reads.log";
        FailingMediaMount card(backing.path(), mountpoint, ranges, log, {});
        ASSERT_TRUE(card.Mounted());
        std::vector<std::string> arguments = {"2048", "1152", "25000", "take.mov"};
        if (c.thorough) {
            arguments.insert(arguments.begin(), "--thorough");
        }
        const ProgramResult run =
            RunToolOnServedSource(mountpoint, arguments, backing / "take.mov");

        EXPECT_EQ(run.output, Opening("take.mov", "take-new.mov", 2048, 1152, 25.0) +
                                  ProgressLines(readable, size) +
                                  Line("ERROR:  Could not read %" PRIu64
                                       " bytes of take.mov, first at file position %" PRIu64 "\n",
                                       lostBytes, c.dead.begin) +
                                  Report(readable.size()));
        EXPECT_EQ(run.exitCode, 1);
        const ReadsLogged reads = ReadLog(log, c.island);
        EXPECT_LE(reads.failed, c.mostFailedReads);
        // Found by a probe inside it, the island was read backward from there too.
        if (c.islandFound && !c.thorough) {
            ASSERT_TRUE(reads.firstReadInside.has_value());
            EXPECT_GT(*reads.firstReadInside, c.island.begin);
        }
        ExpectMovieOfFrames(mountpoint / "take-new.mov", backing / "take.mov", readable, 1920, 1080,
                            "1/25", 1);
    }
}

// Sound in bytes that cannot be read is in no movie: the chunk that holds them is left out and
// named, silence of its length takes its place so that the chunks after it stay in step, every
// frame and every other chunk is rescued, and the run ends with exit status 1.
TEST(FailingMedia, SoundInBytesThatCannotBeReadIsSilencedAndNamed) {
    const std::string missing = FailingMediaMount::MissingPart();
    if (!missing.empty()) {
        GTEST_SKIP() << "no FUSE file system can be mounted here: " << missing;
    }
    const CardFolders folders;
    const TempDir& backing = folders.backing;
    const fs::path& mountpoint = folders.mountpoint;
    // Chunks of 34,560 bytes: the 4 KiB piece around a bad byte in the middle of one lies within
    // it.
    const TakeWithSound take = GenerateDamagedMovieWithSound(
        backing / "take.mov",
        {"--frames", "30", "--frame-bytes", "20000", "--sound", "48000:6:s24le"});
    const Frame& hit = take.soundChunks[10];
    const std::uint64_t bad = (hit.start + hit.end) / 2;
    // The sound put in, with silence in place of the chunk hit.
    std::vector<std::uint8_t> kept;
    auto next = take.sound.begin();
    for (const Frame& chunk : take.soundChunks) {
        const auto end = next + static_cast<std::ptrdiff_t>(chunk.end - chunk.start);
        if (chunk.start != hit.start) {
            kept.insert(kept.end(), next, end);
        } else {
            kept.insert(kept.end(), chunk.end - chunk.start, 0);
        }
        next = end;
    }
    for (const bool selfContained : {false, true}) {
        SCOPED_TRACE(selfContained ? "self-contained movie" : "reference movie");
        fs::remove(backing / "take-new.mov");
        FailingMediaMount card(backing.path(), mountpoint, {{"take.mov", bad, bad + 1}}, {}, {});
        ASSERT_TRUE(card.Mounted());
        std::vector<std::string> arguments = {"2048", "1152", "25000", "take.mov"};
        if (selfContained) {
            arguments.insert(arguments.begin(), "--self-contained");
        }
        const ProgramResult run =
            RunToolOnServedSource(mountpoint, arguments, backing / "take.mov");
        // The lines after the progress lines: what could not be read, the sound left out, the
        // report, and the sound the movie holds.
        const std::string ending =
            Line("ERROR:  Could not read 4096 bytes of take.mov, first at file position %" PRIu64
                 "\n",
                 bad / kPiece * kPiece) +
            Line(
                "ERROR:  Could not add 1 chunks of sound to the movie, first at file position "
                "%" PRIu64 "\n",
                hit.start) +
            "ProcessQT extracted: 30 frames\n"
            "Sound: 48000 Hz, 6 channels, 24-bit little-endian, 1.200 s in 29 chunks\n";
        EXPECT_TRUE(run.output.ends_with(ending)) << run.output;
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(DecodedSoundHash(mountpoint / "take-new.mov", "s24le", !selfContained),
                  "MD5:" + Md5Hex(kept));
    }
}

// A take with sound, a bad run, then islands of frames of a second take without sound: the bytes
// the scan gave up tell nothing of the first take's sound, and the pictures after it do not
// stretch its rate. The movie holds the first take's sound as it was put in, at its own rate.
TEST(FailingMedia, IslandsOfFramesAfterABadRunLeaveTheSoundAsItWas) {
    const std::string missing = FailingMediaMount::MissingPart();
    if (!missing.empty()) {
        GTEST_SKIP() << "no FUSE file system can be mounted here: " << missing;
    }
    const CardFolders folders;
    const TempDir& backing = folders.backing;
    const fs::path& mountpoint = folders.mountpoint;
    const TakeWithSound take = GenerateDamagedMovieWithSound(
        backing / "take.mov",
        {"--frames", "30", "--frame-bytes", "20000", "--sound", "48000:2:s24le"});
    GenerateDamagedMovie(backing / "second.mov",
                         {"--frames", "20", "--frame-bytes", "20000", "--junk-bytes", "0"});
    // The first take ends with its last frame (the movie atom's remains go); the bad run lies on
    // whole pieces, among bytes of no take, more than a chunk's worth of them after it.
    std::vector<std::uint8_t> file = ReadFileBytes(backing / "take.mov");
    file.resize(take.frames.back().end);
    const std::uint64_t badStart = (file.size() / kPiece + 2) * kPiece;
    constexpr std::uint64_t kBadRun = 1 << 20;
    file.resize(badStart + kBadRun + 4 * kPiece, 0x6B);
    const std::vector<std::uint8_t> second = ReadFileBytes(backing / "second.mov");
    file.insert(file.end(), second.begin(), second.end());
    WriteFileBytes(backing / "take.mov", file);
    for (const bool selfContained : {false, true}) {
        SCOPED_TRACE(selfContained ? "self-contained movie" : "reference movie");
        fs::remove(backing / "take-new.mov");
        FailingMediaMount card(backing.path(), mountpoint,
                               {{"take.mov", badStart, badStart + kBadRun}}, {}, {});
        ASSERT_TRUE(card.Mounted());
        std::vector<std::string> arguments = {"2048", "1152", "25000", "take.mov"};
        if (selfContained) {
            arguments.insert(arguments.begin(), "--self-contained");
        }
        const ProgramResult run =
            RunToolOnServedSource(mountpoint, arguments, backing / "take.mov");
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.output.ends_with(
            "ProcessQT extracted: 50 frames\n"
            "Sound: 48000 Hz, 2 channels, 24-bit little-endian, 1.200 s in 30 chunks\n"))
            << run.output;
        EXPECT_NE(run.output.find(Line("ERROR:  Could not read %" PRIu64
                                       " bytes of take.mov, first at file position %" PRIu64 "\n",
                                       kBadRun, badStart)),
                  std::string::npos)
            << run.output;
        // The bytes given up are named once, by the scan: no sound was lost in them.
        EXPECT_EQ(run.output.find("chunks of sound"), std::string::npos) << run.output;
        EXPECT_EQ(DecodedSoundHash(mountpoint / "take-new.mov", "s24le", !selfContained),
                  "MD5:" + Md5Hex(take.sound));
    }
}

// A card whose reads of a few bytes fail the first times only: the kernel asks for them in a
// 128 KiB request within the scan's 1 MiB read, then the scan in a piece of 4 KiB, which it asks
// for twice before giving it up. Bytes read on a later try are rescued like any others: the frame
// is in the movie, and the ERROR line counts only pieces that no read gave.
TEST(FailingMedia, BytesThatFailOnlyTheFirstReadsAreRescued) {
    const std::string missing = FailingMediaMount::MissingPart();
    if (!missing.empty()) {
        GTEST_SKIP() << "no FUSE file system can be mounted here: " << missing;
    }
    struct Case {
        const char* what;
        bool insideFrame;  // else between two frames
        int failures;      // reads of the range that fail (the first the kernel's); -1 for good
        bool lost;
    };
    const Case cases[] = {
        {"inside a frame, failing once", true, 1, false},
        {"inside a frame, failing the kernel's read and the piece's first", true, 2, false},
        {"inside a frame, failing the piece's both reads", true, 3, true},
        {"inside a frame, for good", true, -1, true},
        {"between frames, failing the kernel's read and the piece's first", false, 2, false},
        {"between frames, for good", false, -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CardFolders folders;
        const TempDir& backing = folders.backing;
        const fs::path& mountpoint = folders.mountpoint;
        // 12,000 bytes between frames: a 4 KiB piece fits between two.
        const std::vector<Frame> frames = GenerateDamagedMovie(
            backing / "take.mov",
            {"--frames", "60", "--frame-bytes", "20000", "--junk-bytes", "12000"});
        const std::uint64_t size = fs::file_size(backing / "take.mov");
        // Inside frame 31, or in the first stretch between frames from there on that holds a
        // whole piece.
        std::size_t hit = 30;
        while (!c.insideFrame && frames.at(hit + 1).start - frames[hit].end < 2 * kPiece) {
            ++hit;
        }
        const std::uint64_t at = c.insideFrame
                                     ? (frames[hit].start + frames[hit].end) / 2
                                     : (frames[hit].end + kPiece - 1) / kPiece * kPiece + 100;
        const std::vector<FailingRange> ranges = {{"take.mov", at, at + 4, c.failures}};
        const std::vector<Lost> lost =
            c.lost ? std::vector<Lost>{{at / kPiece * kPiece, at / kPiece * kPiece + kPiece}}
                   : std::vector<Lost>{};
        const std::vector<Frame> readable = FramesOutside(frames, lost);
        ASSERT_EQ(readable.size(), c.lost && c.insideFrame ? 59u : 60u);

        for (const bool selfContained : {false, true}) {
            SCOPED_TRACE(selfContained ? "self-contained movie" : "reference movie");
            fs::remove(backing / "take-new.mov");
            FailingMediaMount card(backing.path(), mountpoint, ranges, {}, {});
            ASSERT_TRUE(card.Mounted());
            std::vector<std::string> arguments = {"2048", "1152", "25000", "take.mov"};
            if (selfContained) {
                arguments.insert(arguments.begin(), "--self-contained");
            }
            const ProgramResult run =
                RunToolOnServedSource(mountpoint, arguments, backing / "take.mov");

            const std::string error =
                lost.empty() ? ""
                             : Line(
                                   "ERROR:  Could not read 4096 bytes of take.mov, first at "
                                   "file position %" PRIu64 "\n",
                                   lost.front().begin);
            EXPECT_EQ(run.output,
                      Opening("take.mov", "take-new.mov", 2048, 1152, 25.0, selfContained) +
                          ProgressLines(readable, size) + error + Report(readable.size()));
            EXPECT_EQ(run.exitCode, lost.empty() ? 0 : 1);
            const auto expect =
                selfContained ? ExpectSelfContainedMovieOfFrames : ExpectMovieOfFrames;
            // Read back from where it is stored: ffprobe reads on through a lost frame to the
            // next, and the card would fail it.
            expect(backing / "take-new.mov", backing / "take.mov", readable, 1920, 1080, "1/25", 1);
        }
    }
}

}  // namespace
