// The built tool stopped by a real signal while it scans: strace holds each read of the source for
// a second, and the tool gets the signal inside one. The first SIGINT, SIGTERM or SIGHUP stops the
// scan and stores the frames found so far, unless a complete earlier rescue stands at the movie's
// path (it stays byte for byte); a second one ends the run at once and stores nothing. Every run
// checks the source is left as it was.
#include <gtest/gtest.h>
#include <signal.h>

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/support/ffprobe_report.h"
#include "tests/support/fuse_folder.h"
#include "tests/support/md5.h"
#include "tests/support/repair_expectations.h"
#include "tests/support/temp_files.h"
#include "tests/support/tool_runs.h"

namespace {

namespace fs = std::filesystem;
using namespace tarnwick::test;

const std::vector<std::string> kArguments = {"2048", "1152", "25000", "take.mov"};

// Frames of 2.5 MB: finding the first takes several reads, so the signals of a case all come
// while the first frame is sought, and the scan goes on past it when the first did not end it.
std::vector<Frame> WriteSource(const fs::path& folder) {
    return GenerateDamagedMovie(folder / "take.mov",
                                {"--frames", "4", "--frame-bytes", "2500000", "--junk-bytes", "0"});
}

// The source is read twice near its end as the run starts, then by the scan, a block at a time:
// the reads from this one on are the scan's.
constexpr int kFirstScanRead = 3;
// The first two frames are found in the scan's first five reads (the second frame's header gives
// the size), the header and the atoms before the first frame are read again in three reads of
// their own, and the first frame is copied into a self-contained movie's file: a signal in the
// scan's next read comes once that file exists.
constexpr int kAfterFirstCopy = kFirstScanRead + 8;

// Sends signal to the tool once it is in the source's read number `read`.
DuringRead SignalIn(int read, int signal) {
    return {read, [signal](pid_t tool) { kill(tool, signal); }};
}

// The frames the run placed: those up to the position its stop line names (none without one).
std::vector<Frame> FramesBefore(const std::string& output, const std::vector<Frame>& frames) {
    const std::size_t at = output.find("ERROR:  Stopped at file position ");
    std::uint64_t position = 0;
    if (at == std::string::npos ||
        std::sscanf(output.c_str() + at, "ERROR:  Stopped at file position %" SCNu64, &position) !=
            1) {
        return {};
    }
    std::vector<Frame> placed;
    for (const Frame& frame : frames) {
        if (frame.end <= position) {
            placed.push_back(frame);
        }
    }
    EXPECT_TRUE(!placed.empty() && placed.back().end == position)
        << "not a frame's end: " << output;
    return placed;
}

class InterruptedScan : public StraceTest {};

TEST_F(InterruptedScan, TheFirstSignalStoresTheFramesFoundSoFarUnlessAnEarlierRescueStands) {
    struct Case {
        const char* what;
        int signal;
        const char* name;
        int exitCode;
        bool earlierRescue;  // a complete movie of the output's name is there before the run
        bool selfContained = false;
        // The run's folder makes no unnamed files: the self-contained movie's frames are copied
        // into a hidden file that the first signal must leave.
        bool withoutUnnamedFiles = false;
    };
    const Case cases[] = {
        {"SIGINT (Ctrl+C)", SIGINT, "SIGINT", 130, false},
        {"SIGTERM", SIGTERM, "SIGTERM", 143, false},
        {"SIGHUP (the terminal closed)", SIGHUP, "SIGHUP", 129, false},
        {"SIGINT over a complete earlier rescue", SIGINT, "SIGINT", 130, true},
        {"SIGTERM over a complete earlier rescue", SIGTERM, "SIGTERM", 143, true},
        {"SIGINT, a self-contained movie", SIGINT, "SIGINT", 130, false, true},
        {"SIGINT, a self-contained movie in a folder without unnamed files", SIGINT, "SIGINT", 130,
         false, true, true},
    };
    const FolderWithoutUnnamedFiles folderWithoutUnnamedFiles;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.withoutUnnamedFiles && !folderWithoutUnnamedFiles.unavailable().empty()) {
            std::printf("skipped: %s\n", folderWithoutUnnamedFiles.unavailable().c_str());
            continue;
        }
        TempDir tempDir;
        const fs::path dir =
            c.withoutUnnamedFiles ? folderWithoutUnnamedFiles.path() : tempDir.path();
        const std::vector<Frame> frames = WriteSource(dir);
        const std::uint64_t size = fs::file_size(dir / "take.mov");
        std::vector<std::uint8_t> earlier;
        if (c.earlierRescue) {
            ASSERT_EQ(RunTool(dir, kArguments).exitCode, 0);
            earlier = ReadFileBytes(dir / "take-new.mov");
        }

        const int read = c.withoutUnnamedFiles ? kAfterFirstCopy : kFirstScanRead + 1;
        std::vector<std::string> arguments = kArguments;
        if (c.selfContained) {
            arguments.insert(arguments.begin(), "--self-contained");
        }
        const ProgramResult run = RunToolHeldInReads(dir, arguments, {SignalIn(read, c.signal)});
        const std::vector<Frame> placed = FramesBefore(run.output, frames);
        ASSERT_FALSE(placed.empty()) << run.output;
        EXPECT_LT(placed.size(), frames.size()) << "the scan was not stopped";
        EXPECT_EQ(run.exitCode, c.exitCode);
        const std::string stopped =
            Line("ERROR:  Stopped at file position %" PRIu64 " by %s\n", placed.back().end, c.name);
        const std::string stored = c.earlierRescue
                                       ? "ERROR:  Nothing was stored: take-new.mov keeps the "
                                         "earlier movie\n" +
                                             Report(0)
                                       : Report(placed.size());
        EXPECT_EQ(run.output,
                  Opening("take.mov", "take-new.mov", 2048, 1152, 25.0, c.selfContained) +
                      ProgressLines(placed, size) + stopped + stored);
        if (c.earlierRescue) {
            EXPECT_EQ(ReadFileBytes(dir / "take-new.mov"), earlier);
        } else {
            const auto expect =
                c.selfContained ? ExpectSelfContainedMovieOfFrames : ExpectMovieOfFrames;
            expect(dir / "take-new.mov", dir / "take.mov", placed, 1920, 1080, "1/25", 1);
        }
        EXPECT_EQ(EntryNames(dir), (std::set<std::string>{"take.mov", "take-new.mov"}));
    }
}

TEST_F(InterruptedScan, ASecondSignalEndsTheRunAtOnceStoringNothing) {
    struct Case {
        const char* what;
        int first, second;
        bool earlierRescue;
        // A self-contained movie in a folder that makes no unnamed files: the hidden file its
        // frames were copied into goes too.
        bool selfContainedWithoutUnnamedFiles = false;
    };
    const Case cases[] = {
        {"Ctrl+C twice", SIGINT, SIGINT, false},
        {"SIGINT, then SIGTERM, over a complete earlier rescue", SIGINT, SIGTERM, true},
        {"SIGHUP, then SIGINT", SIGHUP, SIGINT, false},
        // Both come in one held read, once the frames' hidden file exists.
        {"SIGINT, then SIGTERM, a self-contained movie in a folder without unnamed files", SIGINT,
         SIGTERM, false, true},
    };
    const FolderWithoutUnnamedFiles folderWithoutUnnamedFiles;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.selfContainedWithoutUnnamedFiles &&
            !folderWithoutUnnamedFiles.unavailable().empty()) {
            std::printf("skipped: %s\n", folderWithoutUnnamedFiles.unavailable().c_str());
            continue;
        }
        TempDir tempDir;
        const fs::path dir =
            c.selfContainedWithoutUnnamedFiles ? folderWithoutUnnamedFiles.path() : tempDir.path();
        WriteSource(dir);
        std::set<std::string> entries = {"take.mov"};
        std::vector<std::uint8_t> earlier;
        if (c.earlierRescue) {
            ASSERT_EQ(RunTool(dir, kArguments).exitCode, 0);
            earlier = ReadFileBytes(dir / "take-new.mov");
            entries.insert("take-new.mov");
        }

        const int read = c.selfContainedWithoutUnnamedFiles ? kAfterFirstCopy : kFirstScanRead + 1;
        std::vector<std::string> arguments = kArguments;
        if (c.selfContainedWithoutUnnamedFiles) {
            arguments.insert(arguments.begin(), "--self-contained");
        }
        const ProgramResult run = RunToolHeldInReads(
            dir, arguments,
            {SignalIn(read, c.first),
             SignalIn(c.selfContainedWithoutUnnamedFiles ? read : read + 1, c.second)});
        // The lines still buffered for the pipe end with the process, as they would without
        // the first signal.
        EXPECT_EQ(run.signal, c.second) << run.output;
        EXPECT_EQ(EntryNames(dir), entries);
        if (c.earlierRescue) {
            EXPECT_EQ(ReadFileBytes(dir / "take-new.mov"), earlier);
        }
    }
}

// A stop request is heard where no frame follows: in a hole of 8 GiB after the last frame (a
// sparse file, a card's empty space), the scan stops within the block it is in and stores the
// frames found, where it once read on to the end and took the request for one that came too late.
TEST_F(InterruptedScan, AStopIsHeardInAStretchWithoutFrames) {
    TempDir dir;
    const std::vector<Frame> frames = GenerateDamagedMovie(
        dir / "take.mov", {"--frames", "4", "--frame-bytes", "400000", "--junk-bytes", "0"});
    const std::uint64_t size = fs::file_size(dir / "take.mov");
    fs::resize_file(dir / "take.mov", size + (std::uint64_t{8} << 30));

    // The frames lie in the scan's first two reads; the reads after them are in the hole.
    const ProgramResult run =
        RunToolHeldInReads(dir.path(), kArguments, {SignalIn(kFirstScanRead + 6, SIGINT)});
    EXPECT_EQ(run.exitCode, 130);
    EXPECT_EQ(run.output, Opening("take.mov", "take-new.mov", 2048, 1152, 25.0) +
                              ProgressLines(frames, fs::file_size(dir / "take.mov")) +
                              Line("ERROR:  Stopped at file position %" PRIu64 " by SIGINT\n",
                                   frames.back().end) +
                              Report(frames.size()));
    ExpectMovieOfFrames(dir / "take-new.mov", dir / "take.mov", frames, 1920, 1080, "1/25", 1);
}

// A stopped scan stores the take's sound beside the frames it found, as a whole one would: every
// chunk up to the last frame (the stretch after it is not read to its end). The build before
// stored the frames of a stopped take with sound as a silent movie, saying nothing of the sound.
// Read number 400 lies in the hole, whatever small reads the frames and chunks before it take.
TEST_F(InterruptedScan, AStoppedScanKeepsTheSoundOfItsFrames) {
    TempDir dir;
    const TakeWithSound take = GenerateDamagedMovieWithSound(
        dir / "take.mov",
        {"--frames", "50", "--frame-bytes", "100000", "--sound", "48000:2:s16le"});
    const std::uint64_t size = fs::file_size(dir / "take.mov");
    fs::resize_file(dir / "take.mov", size + (std::uint64_t{8} << 30));
    const TempDir traces;
    const fs::path log = traces / "strace.log";
    const std::vector<std::string> strace = {"strace",
                                             "-f",
                                             "-qq",
                                             "-e",
                                             "signal=none",
                                             "-P",
                                             fs::absolute(dir / "take.mov").string(),
                                             "-e",
                                             "trace=read,pread64",
                                             "-o",
                                             log.string()};

    const ProgramResult run =
        RunToolSignalledInCall(dir.path(), kArguments, strace, log, "pread64", 400, SIGINT);
    std::vector<std::uint8_t> sound;
    std::int64_t chunks = 0;
    auto next = take.sound.begin();
    for (const Frame& chunk : take.soundChunks) {
        const auto length = static_cast<std::ptrdiff_t>(chunk.end - chunk.start);
        if (chunk.end <= take.frames.back().end) {
            sound.insert(sound.end(), next, next + length);
            ++chunks;
        }
        next += length;
    }
    EXPECT_EQ(run.exitCode, 130);
    EXPECT_EQ(run.output,
              Opening("take.mov", "take-new.mov", 2048, 1152, 25.0) +
                  ProgressLines(take.frames, fs::file_size(dir / "take.mov")) +
                  Line("ERROR:  Stopped at file position %" PRIu64 " by SIGINT\n",
                       take.frames.back().end) +
                  Report(take.frames.size()) +
                  Line("Sound: 48000 Hz, 2 channels, 16-bit little-endian, %.3f s in %" PRId64
                       " chunks\n",
                       static_cast<double>(sound.size()) / 4 / 48000, chunks));
    EXPECT_EQ(DecodedSoundHash(dir / "take-new.mov", "s16le", true), "MD5:" + Md5Hex(sound));
}

}  // namespace
