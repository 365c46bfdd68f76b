// Where the movie goes and how it finds its source: folder links met on the way, names that are
// bytes rather than UTF-8, and a movie path of the user's own for a card that cannot be written
// to. Each movie is read back by ffprobe through its data reference.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/file_snapshot.h"
#include "tests/support/repair_expectations.h"
#include "tests/support/temp_files.h"
#include "tests/support/tool_runs.h"

namespace {

namespace fs = std::filesystem;
using namespace tarnwick::test;

std::vector<std::string> Arguments(const std::string& source, const std::string& output = "") {
    std::vector<std::string> arguments = {"2048", "1152", "25000", source};
    if (!output.empty()) {
        arguments.push_back(output);
    }
    return arguments;
}

// A folder link followed by "..": the kernel goes up from the link's target, so the source read
// is card/take.mov, and the movie must land beside it and point at it, never at a file of that
// name in the working folder. In the second setup that name in the working folder is the damaged
// file itself, reached through a link at card/take.mov: it must stay as it was.
TEST(MovieLocation, AFolderLinkAndDotDotLeadWhereTheKernelLeads) {
    for (bool sourceIsLinkToWorkFolder : {false, true}) {
        SCOPED_TRACE(sourceIsLinkToWorkFolder ? "card/take.mov links to work/take-new.mov"
                                              : "card/take.mov is the damaged movie");
        TempDir top;
        fs::create_directories(top / "card/DCIM");
        fs::create_directories(top / "work");
        fs::create_directory_symlink("../card/DCIM", top / "work/cam");
        const fs::path damaged =
            sourceIsLinkToWorkFolder ? top / "work/take-new.mov" : top / "card/take.mov";
        const std::vector<Frame> frames = GenerateDamagedMovie(damaged, {"--frames", "3"});
        if (sourceIsLinkToWorkFolder) {
            fs::create_symlink("../work/take-new.mov", top / "card/take.mov");
        }
        const FileSnapshot before = TakeSnapshot(damaged);

        const ProgramResult run = RunTool(top / "work", Arguments("cam/../take.mov"));
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.output, Opening("cam/../take.mov", "cam/../take-new.mov", 2048, 1152, 25.0) +
                                  Progress(frames, fs::file_size(damaged)));
        EXPECT_TRUE(TakeSnapshot(damaged) == before) << "the damaged movie was changed";
        EXPECT_FALSE(fs::is_symlink(top / "card/take-new.mov"));
        ExpectMovieOfFrames(top / "card/take-new.mov", damaged, frames, 1920, 1080, "1/25", 1);
        if (!sourceIsLinkToWorkFolder) {
            EXPECT_FALSE(fs::exists(top / "work/take-new.mov"));
        }
    }
}

// Old cards and Latin-1 systems write names that are not UTF-8; on Linux a name is its bytes.
TEST(MovieLocation, ANameThatIsNotUtf8IsRescuedUnderItsBytes) {
    TempDir dir;
    const std::string source = "take\xE9.mov";
    const fs::path sourcePath = dir.path() / fs::path(source);
    const std::vector<Frame> frames = GenerateDamagedMovie(sourcePath, {"--frames", "3"});

    const ProgramResult run = RunTool(dir.path(), Arguments(source));
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output, Opening(source, "take\xE9-new.mov", 2048, 1152, 25.0) +
                              Progress(frames, fs::file_size(sourcePath)));
    ExpectMovieOfFrames(dir.path() / fs::path("take\xE9-new.mov"), sourcePath, frames, 1920, 1080,
                        "1/25", 1);
}

// The fifth argument names the movie's path, or a folder that takes it under its usual name.
TEST(MovieLocation, AFifthArgumentPlacesTheMovieWhereTheUserSays) {
    struct Case {
        const char* what;
        const char* given;
        const char* movie;  // from the test folder
    };
    const Case cases[] = {
        {"a folder", "rescued", "rescued/take-new.mov"},
        {"a folder with its separator", "rescued/", "rescued/take-new.mov"},
        {"a movie path", "rescued/Take 1.mov", "rescued/Take 1.mov"},
        {"a path beside the source", "card/other.mov", "card/other.mov"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir top;
        fs::create_directories(top / "card");
        fs::create_directories(top / "rescued");
        const std::vector<Frame> frames = GenerateDamagedMovie(top / "card/take.mov");

        const ProgramResult run = RunTool(top.path(), Arguments("card/take.mov", c.given));
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.output, Opening("card/take.mov", c.movie, 2048, 1152, 25.0) +
                                  Progress(frames, fs::file_size(top / "card/take.mov")));
        EXPECT_FALSE(fs::exists(top / "card/take-new.mov"));
        ExpectMovieOfFrames(top / c.movie, top / "card/take.mov", frames, 1920, 1080, "1/25", 1);
    }
}

TEST(MovieLocation, AFifthArgumentThatNamesTheSourceLeavesItAlone) {
    TempDir dir;
    GenerateDamagedMovie(dir / "take.mov", {"--frames", "3"});
    for (const char* given : {"take.mov", "./take.mov"}) {
        SCOPED_TRACE(given);
        const ProgramResult run = RunTool(dir.path(), Arguments("take.mov", given));
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.output, Opening("take.mov", given, 2048, 1152, 25.0) +
                                  Line("ERROR:  Could not create: %s (it is the source)\n", given));
    }
}

// The kernel cannot climb out of a folder that does not exist, and neither does the tool: no
// movie appears in "out".
TEST(MovieLocation, AMissingFolderClimbedOutOfIsNoSuchFolder) {
    for (const char* given : {"nonexist/../out/x.mov", "nonexist/../out"}) {
        SCOPED_TRACE(given);
        TempDir top;
        fs::create_directories(top / "out");
        GenerateDamagedMovie(top / "take.mov", {"--frames", "3"});

        const ProgramResult run = RunTool(top.path(), Arguments("take.mov", given));
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.output, Opening("take.mov", given, 2048, 1152, 25.0) +
                                  Line("ERROR:  Could not create: %s (no such folder)\n", given));
        EXPECT_TRUE(fs::is_empty(top / "out"));
    }
}

// A source named through the tool's own standard input ("tarnwick ... /proc/self/fd/0 <
// take.mov"): such a name means nothing once the run has ended, so the movie names the file
// itself, and plays from it.
TEST(MovieLocation, ASourceReadAsStandardInputIsReferredToByItsOwnPath) {
    struct Case {
        const char* source;
        const char* movie;  // in the folder "rescued"
    };
    const Case cases[] = {{"/proc/self/fd/0", "0-new.mov"}, {"/dev/stdin", "stdin-new.mov"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        TempDir top;
        fs::create_directories(top / "rescued");
        const std::vector<Frame> frames = GenerateDamagedMovie(top / "take.mov", {"--frames", "3"});

        const ProgramResult run =
            RunToolReadingInput(top.path(), Arguments(c.source, "rescued"), top / "take.mov");
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.output,
                  Opening(c.source, std::string("rescued/") + c.movie, 2048, 1152, 25.0) +
                      Progress(frames, fs::file_size(top / "take.mov")));
        ExpectMovieOfFrames(top / "rescued" / c.movie, top / "take.mov", frames, 1920, 1080, "1/25",
                            1);
    }
}

// Standard input that is a file without a name (deleted once opened): no path names it, so no
// movie can refer to it, and the tool says so before it scans.
TEST(MovieLocation, AStandardInputWithoutAPathIsRefused) {
    TempDir top;
    fs::create_directories(top / "rescued");
    GenerateDamagedMovie(top / "take.mov", {"--frames", "3"});
    const std::vector<std::string> unnamedInput = {
        "sh", "-c", "cp take.mov copy.mov && exec 0<copy.mov && rm copy.mov && exec \"$0\" \"$@\""};

    const ProgramResult run = RunToolReadingInput(
        top.path(), Arguments("/proc/self/fd/0", "rescued"), top / "take.mov", unnamedInput);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output, Opening("/proc/self/fd/0", "rescued/0-new.mov", 2048, 1152, 25.0) +
                              "ERROR:  Could not open: /proc/self/fd/0\n");
    EXPECT_TRUE(fs::is_empty(top / "rescued"));
}

// A card mounted read-only, as careful people do before a rescue: the movie goes elsewhere, and
// plays from there; moved together with the card's files, keeping their places, it still plays.
TEST(MovieLocation, ASourceOnAReadOnlyCardIsRescuedIntoAnotherFolder) {
    TempDir top;
    fs::create_directories(top / "card-files");
    fs::create_directories(top / "card");
    fs::create_directories(top / "home/rescued");
    const std::vector<Frame> frames = GenerateDamagedMovie(top / "card-files/take.mov");
    const std::string card = (top / "card").string();
    if (mount((top / "card-files").c_str(), card.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        GTEST_SKIP() << "no read-only card: this test mounts a folder read-only, which needs root";
    }
    const bool readOnly =
        mount(nullptr, card.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
    if (readOnly) {
        const ProgramResult beside = RunTool(top.path(), Arguments("card/take.mov"));
        EXPECT_EQ(beside.exitCode, 1);
        EXPECT_EQ(beside.output,
                  Opening("card/take.mov", "card/take-new.mov", 2048, 1152, 25.0) +
                      "ERROR:  Could not create: card/take-new.mov (the disk is read-only)\n");

        const ProgramResult run =
            RunTool(top.path(), Arguments(Utf8FromPath(top / "card/take.mov"), "home/rescued"));
        EXPECT_EQ(run.exitCode, 0) << run.output;
        ExpectMovieOfFrames(top / "home/rescued/take-new.mov", top / "card/take.mov", frames, 1920,
                            1080, "1/25", 1);
    }
    umount2(card.c_str(), MNT_DETACH);
    ASSERT_TRUE(readOnly) << "the card could not be made read-only";

    // The card's files copied out beside the movie's folder, as they lay on the card.
    TempDir moved;
    fs::copy(top / "card-files", moved / "card");
    fs::rename(top / "home", moved / "home");
    ExpectMovieOfFrames(moved / "home/rescued/take-new.mov", moved / "card/take.mov", frames, 1920,
                        1080, "1/25", 1);
}

}  // namespace
