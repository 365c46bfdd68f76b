// Runs the built tool on generated damaged movies and checks everything a user sees: the console,
// the exit status, the source left as it was, and the movie as ffprobe reads it through its data
// reference (and, where a movie must find its source, as mediainfo does).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/md5.h"
#include "tests/support/mediainfo_report.h"
#include "tests/support/repair_expectations.h"
#include "tests/support/temp_files.h"
#include "tests/support/tool_runs.h"

namespace {

namespace fs = std::filesystem;
using namespace tarnwick::test;

// mediainfo, which reads the alias record by rules of its own, finds the movie's source too.
void ExpectMediainfoFindsTheSource(const fs::path& movie) {
    // Both flags must hold, and the report's output goes with either failure so that a miss can be
    // read from the test log.
    const MediainfoSource source = FindSourceWithMediainfo(movie);
    EXPECT_TRUE(source.ok) << source.output;
    EXPECT_TRUE(source.found) << source.output;
}

// Hashes the whole file, from offset 0 to its current size. It is compared before and after a run
// to show the source was not touched; an empty file hashes the range 0 to 0.
std::string HashOfFile(const fs::path& file) {
    return DataHashOfRange(file, 0, fs::file_size(file));
}

// Each TEST_F gets a fresh TempDir, so no test sees another's files. Loops inside one test that
// reuse this dir do see earlier cases' files.
class RepairRun : public testing::Test {
  protected:
    TempDir dir;
};

// Whatever the sizes say, the movie gets its track and every frame.
TEST_F(RepairRun, RescuesEveryFrameAndTakesTheSizeFromTheHeaderAfterTheFirst) {
    // The shown* fields and fps are what the opening line echoes from the command line; the track*
    // fields, timeBase and duration are what ffprobe reads from the movie.
    struct Case {
        const char* what;
        std::vector<std::string> generator;
        std::vector<std::string> size;  // width, height, rate as typed
        int shownWidth, shownHeight;
        // The typed rate is in thousandths: 25000 gives 25.0, 23976 gives 23.976, and a bare "25"
        // gives 0.025.
        double fps;
        // Track sides are kept in 16 bits, so -5 becomes 65536 - 5 = 65531 and 70000 becomes 70000
        // - 65536 = 4464. A header width of 16384 doubles to 32768; 32768 would double to 65536,
        // which does not fit, so 2048 from the command line is used instead.
        int trackWidth, trackHeight;
        const char* timeBase;
        // A frame's length in timeBase units: 1001/24000 s per frame gives 23.976 fps, and 1/25 s
        // gives 25.
        std::int64_t duration;
    };
    const Case cases[] = {
        {"544 lines are shown as 540",
         {},
         {"2048", "1152", "25000"},
         2048,
         1152,
         25.0,
         1920,
         1080,
         "1/25",
         1},
        {"NTSC rate",
         {"--header-height", "548"},
         {"2048", "1152", "23976"},
         2048,
         1152,
         23.976,
         1920,
         1096,
         "1/24000",
         1001},
        {"no header: the command line's size in 16 bits, a rate outside the table",
         {"--no-header"},
         {"70000", "1152", "25"},
         70000,
         1152,
         0.025,
         4464,
         1152,
         "1/24",
         1},
        {"lenient numbers",
         {"--no-header", "--frames", "3"},
         {"640px", "480p", "59940"},
         640,
         480,
         59.94,
         640,
         480,
         "1/60000",
         1001},
        {"a header side of 16384 doubles past 32767",
         {"--header-width", "16384", "--frames", "3"},
         {"2048", "1152", "25000"},
         2048,
         1152,
         25.0,
         32768,
         1080,
         "1/25",
         1},
        {"a header side that doubles past 16 bits gives the command line's size",
         {"--header-width", "32768", "--frames", "3"},
         {"2048", "1152", "25000"},
         2048,
         1152,
         25.0,
         2048,
         1152,
         "1/25",
         1},
        {"command-line sides of 32768 or more",
         {"--no-header", "--frames", "3"},
         {"40000", "32768", "25000"},
         40000,
         32768,
         25.0,
         40000,
         32768,
         "1/25",
         1},
        {"a negative command-line side in 16 bits",
         {"--no-header", "--frames", "3"},
         {"-5", "480", "25000"},
         -5,
         480,
         25.0,
         65531,
         480,
         "1/25",
         1},
    };
    // All cases share one dir. Each case regenerates take.mov and replaces the previous case's
    // take-new.mov, which this tool made and so gives way.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::path source = dir / "take.mov";
        // The frames returned here are the ground truth that both the progress lines and the
        // ffprobe check are compared against.
        std::vector<Frame> frames = GenerateDamagedMovie(source, c.generator);
        std::string before = HashOfFile(source);
        // With only four arguments the movie takes the default name, take-new.mov, beside the
        // source.
        ProgramResult run = RunTool(dir.path(), {c.size[0], c.size[1], c.size[2], "take.mov"});
        EXPECT_EQ(run.exitCode, 0);
        // The console must match exactly: the opening echoes the typed size and rate, then the
        // progress is derived from the frames and the source's byte count.
        EXPECT_EQ(run.output,
                  Opening("take.mov", "take-new.mov", c.shownWidth, c.shownHeight, c.fps) +
                      Progress(frames, fs::file_size(source)));
        EXPECT_EQ(HashOfFile(source), before);
        ExpectMovieOfFrames(dir / "take-new.mov", source, frames, c.trackWidth, c.trackHeight,
                            c.timeBase, c.duration);
    }
}

TEST_F(RepairRun, FewerThanFourArgumentsPrintUsageAndASixthIsIgnored) {
    // Three arguments, with no source, print only the usage line and still exit with status 0.
    ProgramResult usage = RunTool(dir.path(), {"2048", "1152", "25000"});
    EXPECT_EQ(usage.exitCode, 0);
    EXPECT_EQ(usage.output, kUsageLine);

    std::vector<Frame> frames = GenerateDamagedMovie(dir / "take.mov", {"--frames", "2"});
    ProgramResult run =
        RunTool(dir.path(), {"2048", "1152", "25000", "take.mov", "take-new.mov", "extra"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, Opening("take.mov", "take-new.mov", 2048, 1152, 25.0) +
                              Progress(frames, fs::file_size(dir / "take.mov")));
    // The sixth argument is neither used as a path nor created.
    EXPECT_FALSE(fs::exists(dir / "extra"));
}

// The first complete frame is rescued like every other, even when it is the only one.
TEST_F(RepairRun, ASourceWithoutACompleteFrameGivesAnEmptyMovie) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::vector<Frame> frames;
        const char* error;
        int exitCode;
    };
    // For the failing cases an empty movie is still expected. Its track keeps the command line's
    // 2048x1152, since no frame header gave another size.
    const Case cases[] = {
        {"empty", {}, {}, "ERROR:  parsing Vellix bitstream failed\n", 1},
        {"a start word without an end",
         {0, 1, 0, 9, 1, 2, 3, 4},
         {},
         "ERROR:  parsing Vellix bitstream failed\n",
         1},
        {"one frame and nothing after it",
         {0, 1, 0, 9, 0, 4, 0x0C, 0x0C, 0, 0x18, 0, 0},
         {{0, 12}},
         "",
         0},
    };
    // Each in a folder of its own: a run without a frame keeps an earlier movie.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir folder;
        WriteFileBytes(folder / "take.mov", c.bytes);
        ProgramResult run = RunTool(folder.path(), {"2048", "1152", "25000", "take.mov"});
        EXPECT_EQ(run.exitCode, c.exitCode);
        // The error text sits between the opening and the progress; an empty string means no
        // error. Progress is given the raw byte count, 0 for the empty source.
        EXPECT_EQ(run.output, Opening("take.mov", "take-new.mov", 2048, 1152, 25.0) + c.error +
                                  Progress(c.frames, c.bytes.size()));
        ExpectMovieOfFrames(folder / "take-new.mov", folder / "take.mov", c.frames, 2048, 1152,
                            "1/25", 1);
    }
}

TEST_F(RepairRun, ASourceThatCannotBeReadMakesNoMovie) {
    // A folder named like a movie must fail exactly as a missing file does, with the same "Could
    // not open" line.
    fs::create_directory(dir / "folder.mov");
    const std::pair<const char*, const char*> cases[] = {{"missing.mov", "missing-new.mov"},
                                                         {"folder.mov", "folder-new.mov"}};
    for (auto [source, output] : cases) {
        SCOPED_TRACE(source);
        ProgramResult run = RunTool(dir.path(), {"2048", "1152", "25000", source});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.output, Opening(source, output, 2048, 1152, 25.0) +
                                  Line("ERROR:  Could not open: %s\n", source));
        // The movie's name is derived by inserting "-new" before the extension, and on an open
        // failure no file of that name may appear.
        EXPECT_FALSE(fs::exists(dir / output));
    }
}

TEST_F(RepairRun, AnOutputPathThatIsTheSourceThroughALinkLeavesTheSourceAlone) {
    for (bool symbolic : {true, false}) {
        SCOPED_TRACE(symbolic ? "symbolic link" : "hard link");
        TempDir folder;
        GenerateDamagedMovie(folder / "take.mov", {"--frames", "3"});
        std::string before = HashOfFile(folder / "take.mov");
        if (symbolic) {
            // A symbolic link reaches the source by name, and the hard link below reaches it by
            // the same inode. Either must be recognised as the source.
            fs::create_symlink("take.mov", folder / "take-new.mov");
        } else {
            fs::create_hard_link(folder / "take.mov", folder / "take-new.mov");
        }
        ProgramResult run = RunTool(folder.path(), {"2048", "1152", "25000", "take.mov"});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.output, Opening("take.mov", "take-new.mov", 2048, 1152, 25.0) +
                                  "ERROR:  Could not create: take-new.mov (it is the source)\n");
        EXPECT_EQ(HashOfFile(folder / "take.mov"), before);
        // Reading take-new.mov still yields the source's bytes, so the link was neither replaced
        // nor written through.
        EXPECT_EQ(HashOfFile(folder / "take-new.mov"), before);
    }
}

TEST_F(RepairRun, AnOldOutputIsReplacedAndALinkedSourceIsRead) {
    std::vector<Frame> frames = GenerateDamagedMovie(dir / "elsewhere.mov", {"--frames", "4"});
    // The link target is an absolute path. The movie must refer to elsewhere.mov, which is what
    // ExpectMovieOfFrames is given as the source.
    fs::create_symlink(dir / "elsewhere.mov", dir / "take.mov");
    const std::vector<std::uint8_t> oldMovie = StoreOldMovie(dir / "take-new.mov");
    ProgramResult run = RunTool(dir.path(), {"2048", "1152", "25000", "take.mov"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // Only a difference from the old bytes is checked here; the new content is checked by
    // ExpectMovieOfFrames.
    EXPECT_NE(ReadFileBytes(dir / "take-new.mov"), oldMovie);
    ExpectMovieOfFrames(dir / "take-new.mov", dir / "elsewhere.mov", frames, 1920, 1080, "1/25", 1);
    // The source link itself stays a link after the run.
    EXPECT_TRUE(fs::is_symlink(dir / "take.mov"));
}

// Wherever the movie is written and however the source is named, ffmpeg and mediainfo find the
// source from the movie's own folder.
TEST_F(RepairRun, TheMovieFindsItsSourceFromItsOwnFolder) {
    struct Case {
        const char* what;
        const char* folder;  // below the test folder, where the source lies
        const char* source;  // as typed, from the test folder
        const char* movie;   // where the movie appears, from the test folder
    };
    const Case cases[] = {
        {"relative path into a folder", "clips", "clips/take.mov", "clips/take-new.mov"},
        {"non-ASCII folder and file names", "Aufnahmen Über", "Aufnahmen Über/Straße.mov",
         "Aufnahmen Über/Straße-new.mov"},
        {"a source without a dot in a folder with one", "clips.old", "clips.old/take",
         "clips.old/take-new.mov"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir top;
        fs::create_directories(top / c.folder);
        std::vector<Frame> frames = GenerateDamagedMovie(top / c.source, {"--frames", "3"});
        // Both typed forms write to the same take-new.mov, so the absolute run replaces the
        // relative run's movie, which this tool made.
        for (bool absolute : {false, true}) {
            // The absolute form must be typed as UTF-8 text so that it matches how a user's shell
            // would pass it.
            std::string typed = absolute ? Utf8FromPath(top / c.source) : c.source;
            ProgramResult run = RunTool(top.path(), {"2048", "1152", "25000", typed});
            EXPECT_EQ(run.exitCode, 0) << run.output;
            ExpectMovieOfFrames(top / c.movie, top / c.source, frames, 1920, 1080, "1/25", 1);
            ExpectMediainfoFindsTheSource(top / c.movie);
        }
        // Moved together, the two still play.
        TempDir moved;
        // The whole test folder moves, keeping the movie and source in the same places relative to
        // each other. This checks that the movie refers to its source by relative position, not
        // only by the old absolute path.
        fs::rename(top.path(), moved / "moved");
        ExpectMovieOfFrames(moved / "moved" / c.movie, moved / "moved" / c.source, frames, 1920,
                            1080, "1/25", 1);
        ExpectMediainfoFindsTheSource(moved / "moved" / c.movie);
        // Puts the folder back at top's path, so top again names the folder it created.
        fs::rename(moved / "moved", top.path());
    }
}

}  // namespace
