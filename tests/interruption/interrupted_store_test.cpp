// The built tool stopped by a real signal while it stores its movie: strace holds the store at
// its fsync, the last step before the movie takes its path, and the tool gets the signal there.
// Nothing of the new movie may remain in the folder, and an old movie of that name must stay as
// it was. Every run checks the source is left as it was (RunTool).
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/support/fuse_folder.h"
#include "tests/support/temp_files.h"
#include "tests/support/tool_runs.h"

namespace {

namespace fs = std::filesystem;
using namespace tarnwick::test;

struct Case {
    const char* what;
    int signal;
    bool oldMovie;               // a movie of the output's name is there before the run
    bool selfContained = false;  // the movie holds the frames: its file exists from the first
    // The fsync the signal comes in: the movie services' own (1), or the tool's (2), once the
    // services have stored the movie under a hidden name and the tool has marked it.
    int fsync = 1;
};

// Stops a run in folder as the case says, and checks what it left.
void ExpectStoppedStoreLeavesNothing(const fs::path& folder, const Case& c) {
    SCOPED_TRACE(c.what);
    GenerateDamagedMovie(folder / "take.mov", {"--frames", "4"});
    std::vector<std::uint8_t> oldMovie;
    std::set<std::string> entries = {"take.mov"};
    if (c.oldMovie) {
        oldMovie = StoreOldMovie(folder / "take-new.mov");
        entries.insert("take-new.mov");
    }

    std::vector<std::string> arguments = {"2048", "1152", "25000", "take.mov"};
    if (c.selfContained) {
        arguments.push_back("--self-contained");
    }
    const ProgramResult run = RunToolStoppedWhileStoring(folder, arguments, c.signal, c.fsync);
    EXPECT_EQ(run.signal, c.signal) << run.output;
    EXPECT_EQ(EntryNames(folder), entries);
    if (c.oldMovie) {
        EXPECT_EQ(ReadFileBytes(folder / "take-new.mov"), oldMovie);
    }
    fs::remove(folder / "take.mov");
    fs::remove(folder / "take-new.mov");
}

class InterruptedStore : public StraceTest {};

// Where the file system makes unnamed files (Linux's O_TMPFILE), the movie has no name until it
// is complete, so even SIGKILL leaves nothing.
TEST_F(InterruptedStore, StoppingTheStoreLeavesNothingAndKeepsTheOldMovie) {
    const Case cases[] = {
        {"SIGINT (Ctrl+C) over an old movie", SIGINT, true},
        {"SIGTERM without an old movie", SIGTERM, false},
        {"SIGKILL over an old movie", SIGKILL, true},
        {"SIGKILL without an old movie", SIGKILL, false},
        {"SIGINT over an old movie, a self-contained movie", SIGINT, true, true},
        {"SIGKILL over an old movie, a self-contained movie", SIGKILL, true, true},
    };
    for (const Case& c : cases) {
        TempDir dir;
        ExpectStoppedStoreLeavesNothing(dir.path(), c);
    }
}

// Once the movie services have stored the movie under its hidden name, the tool marks it and
// forces it to the disk before it gives it its name: a user who stops it there finds nothing of
// it either.
TEST_F(InterruptedStore, StoppingTheToolsOwnLastStepLeavesNothingAndKeepsTheOldMovie) {
    const Case cases[] = {
        {"SIGINT (Ctrl+C) over an old movie", SIGINT, true, false, 2},
        {"SIGTERM without an old movie", SIGTERM, false, false, 2},
        {"SIGHUP over an old movie, a self-contained movie", SIGHUP, true, true, 2},
    };
    for (const Case& c : cases) {
        TempDir dir;
        ExpectStoppedStoreLeavesNothing(dir.path(), c);
    }
}

// Where it makes none, the movie is written under a hidden name, which the tool removes when the
// user stops it. (SIGKILL, which no process can answer, leaves that file there.)
TEST_F(InterruptedStore, WithoutUnnamedFilesTheHiddenFileIsRemovedWhenTheUserStopsTheStore) {
    const FolderWithoutUnnamedFiles folder;
    if (!folder.unavailable().empty()) {
        GTEST_SKIP() << folder.unavailable();
    }
    const Case cases[] = {
        {"SIGINT (Ctrl+C) over an old movie", SIGINT, true},
        {"SIGTERM without an old movie", SIGTERM, false},
        {"SIGHUP (the terminal closed) over an old movie", SIGHUP, true},
        {"SIGTERM over an old movie, a self-contained movie", SIGTERM, true, true},
    };
    for (const Case& c : cases) {
        ExpectStoppedStoreLeavesNothing(folder.path(), c);
    }
}

}  // namespace
