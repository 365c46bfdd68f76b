// The repair job over a recording stand-in for the movie services: what the console says when
// the movie refuses frames that the scan found, and when a self-contained movie's copies fail,
// its folder has too little space, or the QuickTime bound cannot copy or ask for free space.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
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
    // Frame i covers bytes [16i, 16i + 16). Byte 7 carries i, so no two frames are alike. Five
    // frames make the 80-byte source that every case here measures progress and free space
    // against.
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
    // The recording takes only two samples, so of the frames at 0, 16, 32, 48 and 64 the last
    // three are refused. The first of them sits at position 32, which is the count and position
    // the error line gives.
    StartRecording().samplesTaken = 2;

    testing::internal::CaptureStdout();
    CMovieRepair job;
    // The opening line is expected to show this time scale of 59940 as 59.94, just as 25000 shows
    // as 25.0 below.
    job.ProcessQT(source.c_str(), output.c_str(), 2048, 1152, 59940);
    // Flushing before the capture ends moves anything still buffered in stdout into the captured
    // text; without it the comparison could miss the last lines.
    std::fflush(stdout);
    const std::string console = testing::internal::GetCapturedStdout();

    EXPECT_TRUE(job.ReportedError());
    // Progress appears only for the two frames stored, against the 80-byte source, and the report
    // counts those two.
    EXPECT_EQ(console, Opening(source, output, 2048, 1152, 59.94) +
                           ProgressLines({{0, 16}, {16, 32}}, 80) +
                           "ERROR:  Could not add 3 frames to the movie, first at file position "
                           "32: the movie is full\n" +
                           Report(2));
    EXPECT_EQ(Recording().samples.size(), 2u);
}

// Checks the start of each recorded call for the routine's name followed by '(', so AddMediaSample
// does not match a call to AddMediaSampleReferences64.
bool Called(const std::string& routine) {
    for (const std::string& call : Recording().calls) {
        if (call.rfind(routine + "(", 0) == 0) {
            return true;
        }
    }
    return false;
}

TEST(RepairJob, ASelfContainedMovieLeavesOutUnreadableFramesAndIsLostToAFullDisk) {
    struct Case {
        const char* what;
        // Maps the index of a copy, counted from 0, to the error the recording answers it with:
        // {1, readErr} refuses the frame at 16.
        std::map<std::size_t, OSErr> copyRefusals;
        // Compared with the 80-byte source: 79 refuses the movie before any frame is scanned.
        std::uint64_t freeSpace;
        // The console after the opening lines, with DIR for the folder of the movie.
        std::function<std::string(const std::string& output)> rest;
        // The copies asked for, the refused one included: a full disk at copy 2 ends the scan
        // after 3.
        std::size_t copiesAsked;
        bool stored;
        // Routines the recording treats as not served by this QuickTime.
        std::vector<RoutineSelector> unserved = {};
    };
    const std::vector<Frame> all = {{0, 16}, {16, 32}, {32, 48}, {48, 64}, {64, 80}};
    const Case cases[] = {
        {"every frame copied, free space as large as the source",
         {},
         80,
         [&](const std::string&) { return Progress(all, 80); },
         5,
         true},
        {"a frame whose bytes could not be read again is left out",
         {{1, readErr}},
         80,
         [&](const std::string&) {
             return ProgressLines({all[0], all[2], all[3], all[4]}, 80) +
                    "ERROR:  Could not add 1 frames to the movie, first at file position 16: bytes "
                    "that could not be read\n" +
                    Report(4);
         },
         5,
         true},
        {"a full disk ends the scan and stores no movie",
         {{2, dskFulErr}},
         80,
         [&](const std::string& output) {
             // The full disk at the third copy ends the scan. The console shows progress for the
             // first two frames, then the reason in parentheses, then a report of no frames, since
             // the movie is not stored.
             return ProgressLines({all[0], all[1]}, 80) + "ERROR:  Could not create: " + output +
                    " (the disk is full)\n" + Report(0);
         },
         3,
         false},
        {"a failed write ends the scan too",
         {{0, ioErr}},
         80,
         [&](const std::string& output) {
             // An ioErr at the first copy comes before any progress line, and the could-not-create
             // line gives no reason in parentheses for it.
             return "ERROR:  Could not create: " + output + "\n" + Report(0);
         },
         1,
         false},
        {"less free space than the source: refused before the scan",
         {},
         79,
         [&](const std::string& output) {
             // The folder named is the output path up to its last '/', the temporary folder.
             const std::string folder = output.substr(0, output.rfind('/'));
             return "ERROR:  Not enough space for the movie: 79 bytes free in " + folder +
                    ", the damaged movie holds 80 bytes\n";
         },
         0,
         false},
        {"a QuickTime that cannot ask for free space: no check, a full disk is still caught",
         {{2, dskFulErr}},
         79,
         [&](const std::string& output) {
             // With DataHGetFreeSpace64 unserved, 79 free bytes does not stop the scan; the full
             // disk at copy 2 then ends it as in the case above.
             return ProgressLines({all[0], all[1]}, 80) + "ERROR:  Could not create: " + output +
                    " (the disk is full)\n" + Report(0);
         },
         3,
         false,
         {RoutineSelector::DataHGetFreeSpace64}},
        {"a QuickTime that cannot copy: refused before anything is opened",
         {},
         80,
         [&](const std::string&) {
             return std::string(
                 "ERROR:  This QuickTime cannot copy frames into a movie: the "
                 "reference movie can still be made (without --self-contained)\n");
         },
         0,
         false,
         {RoutineSelector::AddMediaSample}},
    };
    const auto serves = [](const Case& c, RoutineSelector routine) {
        return std::find(c.unserved.begin(), c.unserved.end(), routine) == c.unserved.end();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string source = Utf8FromPath(dir / "take.mov");
        const std::string output = Utf8FromPath(dir / "take-new.mov");
        WriteFileBytes(dir / "take.mov", FramesBackToBack(5));
        MovieServiceRecording& recording = StartRecording();
        recording.copyRefusals = c.copyRefusals;
        recording.freeSpace = c.freeSpace;
        recording.unserved = c.unserved;

        testing::internal::CaptureStdout();
        CMovieRepair job(MovieKind::SelfContained);
        job.ProcessQT(source.c_str(), output.c_str(), 2048, 1152, 25000);
        std::fflush(stdout);
        const std::string console = testing::internal::GetCapturedStdout();

        EXPECT_EQ(console, Opening(source, output, 2048, 1152, 25.0, true) + c.rest(output));
        // ReportedError is true exactly when an ERROR line was printed.
        EXPECT_EQ(job.ReportedError(), console.find("ERROR:") != std::string::npos);
        EXPECT_EQ(Recording().copiesAsked, c.copiesAsked);
        EXPECT_FALSE(Called("AddMediaSampleReferences64"));
        EXPECT_EQ(Called("AddMovieToStorage"), c.stored);
        // When AddMediaSample is unserved the job stops before any file work, so no data
        // reference, storage or movie disposal is asked for.
        const bool copies = serves(c, RoutineSelector::AddMediaSample);
        EXPECT_EQ(Called("QTNewDataReferenceFromFullPathCFString"), copies);
        EXPECT_EQ(Called("CreateMovieStorage"), copies);
        EXPECT_EQ(Called("DisposeMovie"), copies);
        // Free space is asked for only when copying is possible and the routine is served.
        EXPECT_EQ(Called("DataHGetFreeSpace64"),
                  copies && serves(c, RoutineSelector::DataHGetFreeSpace64));
        // The exit status is 1 after a reported error and 0 otherwise.
        EXPECT_EQ(job.ExitStatus(), job.ReportedError() ? 1 : 0);
    }
}

}  // namespace
}  // namespace tarnwick::test
