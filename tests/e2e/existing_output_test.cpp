// What stands at the movie's path decides whether a run may replace it: only a movie this tool
// made (known by the mark in its content, never by its name) or a link (replaced itself, never
// followed) gives way. Anything else is reported before the scan and stays as it was, byte for
// byte. Every run checks that its source is left as it was (RunTool).
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "movie/movie_mark.h"
#include "tests/support/failing_media_mount.h"
#include "tests/support/file_snapshot.h"
#include "tests/support/fuse_folder.h"
#include "tests/support/repair_expectations.h"
#include "tests/support/temp_files.h"
#include "tests/support/tool_runs.h"

namespace {

namespace fs = std::filesystem;
using namespace tarnwick::test;

// A QuickTime movie as the tool writes it, without its mark: the tool's mark at its end cut off
// (the movie services write none).
void StoreUnmarkedMovie(const fs::path& movie) {
    std::vector<std::uint8_t> bytes = StoreOldMovie(movie);
    const std::string userData = "udta";
    ASSERT_EQ(std::search(bytes.begin(), bytes.end(), userData.begin(), userData.end()),
              bytes.end());
    const std::string toolMark = ToolMarkAtom();
    ASSERT_GE(bytes.size(), toolMark.size());
    ASSERT_TRUE(std::equal(toolMark.begin(), toolMark.end(), bytes.end() - toolMark.size()));
    bytes.resize(bytes.size() - toolMark.size());
    WriteFileBytes(movie, bytes);
}

void MakeSocket(const fs::path& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.string().size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    close(fd);
}

struct Case {
    const char* what;
    void (*make)(const TempDir& dir, const fs::path& at);
    const char* reason;  // on the could-not-create line; null when the movie takes the path
    const char* kept;    // a file beside that must stay as it was (a link's target), or null
};

// Runs the tool on A001.mov with A002.mov as the fifth argument, an easy slip for someone who
// takes the tool for one that rescues several takes at once, after the case made A002.mov.
void ExpectWhatStandsThereDecides(const Case& c) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::vector<Frame> frames = GenerateDamagedMovie(dir / "A001.mov", {"--frames", "3"});
    const fs::path at = dir / "A002.mov";
    c.make(dir, at);
    const FileSnapshot before = TakeSnapshot(at);
    const FileSnapshot keptBefore = c.kept ? TakeSnapshot(dir / c.kept) : FileSnapshot{};
    const std::set<std::string> entries = EntryNames(dir.path());

    const ProgramResult run =
        RunTool(dir.path(), {"2048", "1152", "25000", "A001.mov", "A002.mov"});
    const std::string opening = Opening("A001.mov", "A002.mov", 2048, 1152, 25.0);
    if (c.reason != nullptr) {
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.output,
                  opening + Line("ERROR:  Could not create: A002.mov (%s)\n", c.reason));
        EXPECT_TRUE(TakeSnapshot(at) == before) << "A002.mov was changed";
    } else {
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.output, opening + Progress(frames, fs::file_size(dir / "A001.mov")));
        EXPECT_FALSE(fs::is_symlink(at));
        ExpectMovieOfFrames(at, dir / "A001.mov", frames, 1920, 1080, "1/25", 1);
    }
    if (c.kept != nullptr) {
        EXPECT_TRUE(TakeSnapshot(dir / c.kept) == keptBefore) << c.kept << " was changed";
    }
    EXPECT_EQ(EntryNames(dir.path()), entries) << "nothing is left beside the movie";
}

constexpr const char* kNotMade = "a file this tool did not make is there";

TEST(ExistingOutput, OnlyAMovieTheToolMadeOrALinkGivesWay) {
    const Case cases[] = {
        {"a movie this tool made", [](const TempDir&, const fs::path& at) { StoreOldMovie(at); },
         nullptr, nullptr},
        {"a self-contained movie this tool made, its frames before the movie atom",
         [](const TempDir& dir, const fs::path& at) {
             GenerateDamagedMovie(dir / "B001.mov", {"--frames", "2"});
             const ProgramResult made = RunTool(dir.path(), {"--self-contained", "2048", "1152",
                                                             "25000", "B001.mov", at.string()});
             ASSERT_EQ(made.exitCode, 0) << made.output;
         },
         nullptr, nullptr},
        {"a movie without the tool's mark, as earlier versions wrote",
         [](const TempDir&, const fs::path& at) { StoreUnmarkedMovie(at); }, kNotMade, nullptr},
        {"another damaged take",
         [](const TempDir&, const fs::path& at) {
             GenerateDamagedMovie(at, {"--frames", "2"});
         },
         kNotMade, nullptr},
        {"a user's text file",
         [](const TempDir&, const fs::path& at) { WriteFileText(at, "notes"); }, kNotMade, nullptr},
        {"a named pipe",
         [](const TempDir&, const fs::path& at) { ASSERT_EQ(mkfifo(at.c_str(), 0644), 0); },
         "a pipe or socket is there", nullptr},
        {"a socket", [](const TempDir&, const fs::path& at) { MakeSocket(at); },
         "a pipe or socket is there", nullptr},
        {"a link to a movie this tool made",
         [](const TempDir& dir, const fs::path& at) {
             StoreOldMovie(dir / "old.mov");
             fs::create_symlink("old.mov", at);
         },
         nullptr, "old.mov"},
        // The link is the user's name for the file, not the file: it gives way, its target stays.
        {"a link to a user's file",
         [](const TempDir& dir, const fs::path& at) {
             WriteFileText(dir / "notes.txt", "notes");
             fs::create_symlink("notes.txt", at);
         },
         nullptr, "notes.txt"},
    };
    for (const Case& c : cases) {
        ExpectWhatStandsThereDecides(c);
    }
}

// A device node (the one /dev/null is) made in the test's own folder, so that nothing of the
// system's /dev is at stake.
TEST(ExistingOutput, ADeviceIsLeftAlone) {
    {
        TempDir probe;
        if (mknod((probe / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
            GTEST_SKIP() << "device nodes can be made only by the superuser";
        }
    }
    ExpectWhatStandsThereDecides({"a character device",
                                  [](const TempDir&, const fs::path& at) {
                                      ASSERT_EQ(mknod(at.c_str(), S_IFCHR | 0666, makedev(1, 3)),
                                                0);
                                  },
                                  "a device is there", nullptr});
}

// A second view of the source's folder (bindfs, as a bind mount or a share mounted twice does;
// or a FUSE pass-through whose times come back a little off, or rounded as SMB, sshfs and FAT
// round them) shows the source under another device and inode: no link check sees that they are
// one file, nor do its times, but its content does. The source stays, be it a damaged take or a
// movie of the tool's own, whose mark would otherwise let it be replaced by a movie pointing into
// itself.
TEST(ExistingOutput, TheSourceSeenThroughASecondViewIsLeftAlone) {
    struct Source {
        const char* what;
        const char* name;
        std::function<void(const fs::path& folder)> make;
    };
    const Source sources[] = {
        {"a damaged take", "take.mov",
         [](const fs::path& folder) {
             GenerateDamagedMovie(folder / "take.mov", {"--frames", "3"});
         }},
        {"a self-contained movie of the tool's", "camera-new.mov",
         [](const fs::path& folder) {
             GenerateDamagedMovie(folder / "camera.mov", {"--frames", "3"});
             ASSERT_EQ(RunTool(folder, {"-s", "2048", "1152", "25000", "camera.mov"}).exitCode, 0);
             fs::remove(folder / "camera.mov");
         }},
    };
    // The source is named in its own folder, the movie through the view.
    const auto expectSourceKept = [&sources](const fs::path& folder, const fs::path& view) {
        for (const Source& source : sources) {
            SCOPED_TRACE(source.what);
            for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
                fs::remove_all(entry.path());
            }
            source.make(folder);
            const FileSnapshot before = TakeSnapshot(folder / source.name);
            const std::string throughView = Utf8FromPath(view / source.name);

            const ProgramResult run =
                RunTool(folder, {"2048", "1152", "25000", source.name, throughView});
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_EQ(run.output, Opening(source.name, throughView, 2048, 1152, 25.0) +
                                      Line("ERROR:  Could not create: %s (it is the source)\n",
                                           throughView.c_str()));
            EXPECT_EQ(EntryNames(folder), std::set<std::string>{source.name});
            EXPECT_TRUE(TakeSnapshot(folder / source.name) == before);
        }
    };

    {
        SCOPED_TRACE("bindfs");
        const FolderWithoutUnnamedFiles view;
        if (view.path().empty()) {
            GTEST_SKIP() << view.unavailable();
        }
        expectSourceKept(view.shownFolder(), view.path());
    }
    if (const std::string missing = FailingMediaMount::MissingPart(); !missing.empty()) {
        GTEST_SKIP() << missing;
    }
    struct TimeStep {
        const char* what;
        std::int64_t nanoseconds;
    };
    for (const TimeStep& step :
         {TimeStep{"times as floating point", 1}, TimeStep{"times to 100 ns", 100},
          TimeStep{"times to the second", 1000000000}, TimeStep{"times to 2 s", 2000000000}}) {
        SCOPED_TRACE(step.what);
        const TempDir base;
        fs::create_directory(base / "real");
        fs::create_directory(base / "view");
        FailingMediaBehaviour behaviour;
        behaviour.timeStepNanoseconds = step.nanoseconds;
        const FailingMediaMount view(base / "real", base / "view", {}, {}, behaviour);
        ASSERT_TRUE(view.Mounted());
        expectSourceKept(base / "real", base / "view");
    }
}

}  // namespace
