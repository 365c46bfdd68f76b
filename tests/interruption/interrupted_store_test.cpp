// The built tool stopped by a real signal while it stores its movie: strace holds the store at
// its fsync, the last step before the movie takes its path, and the tool gets the signal there.
// Nothing of the new movie may remain in the folder, and an old movie of that name must stay as
// it was. Every run checks the source is left as it was (RunTool).
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "movie/movie_mark.h"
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

// The movie takes its path in a few steps: where two names can be exchanged in one (here), that
// step and the removal of the old movie from under the hidden name; where they cannot (bindfs, as
// FUSE and FAT), the old movie is moved aside, the new one takes the name and the old one goes.
// A stop signal that comes meanwhile waits until they are done: the path holds a movie, the new
// one, and no hidden file remains. strace holds the step named and the tool gets the signal there.
TEST_F(InterruptedStore, AStopWhileTheMovieTakesItsPathLeavesTheNewMovieThere) {
    const FolderWithoutUnnamedFiles withoutExchange;
    struct Placing {
        const char* what;
        const char* call;  // the step held
        fs::path folder;
    };
    std::vector<Placing> placings;
    const TempDir local;
    placings.push_back({"the names exchanged in one step", "renameat2", local.path()});
    if (withoutExchange.unavailable().empty()) {
        placings.push_back(
            {"the old movie moved aside (bindfs)", "rename", withoutExchange.path()});
    }
    const std::string mark = ToolMarkAtom();
    for (const Placing& placing : placings) {
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
            SCOPED_TRACE(std::string(placing.what) + ", " + strsignal(signal));
            const fs::path& folder = placing.folder;
            GenerateDamagedMovie(folder / "take.mov", {"--frames", "4"});
            const std::vector<std::uint8_t> oldMovie = StoreOldMovie(folder / "take-new.mov");

            const ProgramResult run =
                RunToolStoppedInCall(folder, {"2048", "1152", "25000", "take.mov"},
                                     "rename,renameat2", 1000000, placing.call, 1, signal);
            EXPECT_EQ(run.signal, signal) << run.output;
            EXPECT_EQ(EntryNames(folder), (std::set<std::string>{"take.mov", "take-new.mov"}));
            const std::vector<std::uint8_t> placed = ReadFileBytes(folder / "take-new.mov");
            EXPECT_NE(placed, oldMovie);
            EXPECT_TRUE(placed.size() > mark.size() &&
                        std::equal(mark.begin(), mark.end(), placed.end() - mark.size()));
            fs::remove(folder / "take.mov");
            fs::remove(folder / "take-new.mov");
        }
    }
}

// SIGKILL (an out-of-memory kill; a power cut does the same) can come after the movie got its
// hidden name and before it took its path: where the file system makes unnamed files, only in
// the tool's own last step; elsewhere (bindfs, as FUSE and FAT) all through the store. The next
// run into the folder removes that unfinished movie, says so, and stores its own.
TEST_F(InterruptedStore, WhatAKilledRunLeftIsRemovedByTheNextRun) {
    const FolderWithoutUnnamedFiles withoutUnnamedFiles;
    const TempDir local;
    struct Kill {
        const char* what;
        fs::path folder;
        bool selfContained;
        int fsync;
    };
    std::vector<Kill> kills = {{"unnamed files, the tool's own last step", local.path(), false, 2}};
    if (withoutUnnamedFiles.unavailable().empty()) {
        kills.push_back({"bindfs, the store", withoutUnnamedFiles.path(), false, 1});
        kills.push_back({"bindfs, a self-contained store", withoutUnnamedFiles.path(), true, 1});
    }
    for (const Kill& kill : kills) {
        SCOPED_TRACE(kill.what);
        const fs::path& folder = kill.folder;
        GenerateDamagedMovie(folder / "take.mov", {"--frames", "4"});
        const std::vector<std::uint8_t> oldMovie = StoreOldMovie(folder / "take-new.mov");
        std::vector<std::string> arguments = {"2048", "1152", "25000", "take.mov"};
        if (kill.selfContained) {
            arguments.push_back("-s");
        }

        const ProgramResult killed =
            RunToolStoppedWhileStoring(folder, arguments, SIGKILL, kill.fsync);
        EXPECT_EQ(killed.signal, SIGKILL);
        EXPECT_EQ(ReadFileBytes(folder / "take-new.mov"), oldMovie);
        std::set<std::string> left = EntryNames(folder);
        left.erase("take.mov");
        left.erase("take-new.mov");
        ASSERT_EQ(left.size(), 1u);
        const std::string hidden = *left.begin();

        const ProgramResult next = RunToolKeepingErrors(folder, arguments);
        EXPECT_EQ(next.exitCode, 0) << next.errors;
        EXPECT_EQ(next.errors,
                  "Removed the unfinished movies that earlier runs left: " + hidden + "\n");
        EXPECT_EQ(EntryNames(folder), (std::set<std::string>{"take.mov", "take-new.mov"}));
        EXPECT_NE(ReadFileBytes(folder / "take-new.mov"), oldMovie);
        fs::remove(folder / "take.mov");
        fs::remove(folder / "take-new.mov");
    }
}

}  // namespace
