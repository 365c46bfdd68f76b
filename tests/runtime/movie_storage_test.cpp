// Movie storage: the movie is written exactly at the path it is given and nothing that stands
// there is replaced, and a failed or abandoned store leaves no half-written file, on file systems
// with and without unnamed files. (Which old entries the tool's movie replaces is the tool's
// placement's: movie_placement_test.cpp.)
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <vector>

#include "movie/movie_placement.h"
#include "tests/runtime/file_size_limit.h"
#include "tests/runtime/movie_session.h"
#include "tests/support/ffprobe_report.h"
#include "tests/support/fuse_folder.h"
#include "tests/support/temp_files.h"
#include "tests/windows/test_runtime/documented_storage.h"

namespace tarnwick::test {
namespace {

namespace fs = std::filesystem;

constexpr std::int32_t kReplace = static_cast<std::int32_t>(0x90000000u);
constexpr std::int32_t kKeep = 0x10000000;

// Stores a one-frame movie of source at movie; the result of the first failing step.
OSErr StoreOneFrame(const fs::path& movie, const fs::path& source, std::int32_t flags) {
    MovieSession session;
    if (const OSErr error = session.Create(Utf8FromPath(movie), flags); error != noErr) {
        return error;
    }
    EXPECT_EQ(session.AddVideoTrack(Utf8FromPath(source)), noErr);
    EXPECT_EQ(session.AddFrame(0, 16), noErr);
    return session.Close();
}

bool IsMovieOfOneFrame(const fs::path& movie) {
    const ProbeReport report = ProbeMovie(movie);
    return report.ok && report.packets.size() == 1;
}

class MovieStorageTest : public ::testing::Test {
  protected:
    void SetUp() override { WriteFileBytes(source_, PatternBytes(64, 1)); }

    TempDir dir_;
    fs::path source_ = dir_ / "take.mov";
    fs::path movie_ = dir_ / "take-new.mov";
};

// Whatever stands at the path when the storage is made, or takes it while the movie is made, is
// left as it was: with either flag the runtime deletes and replaces nothing.
TEST_F(MovieStorageTest, NothingAtThePathIsReplaced) {
    struct Case {
        const char* what;
        void (*make)(const fs::path& at, const fs::path& source);
        bool duringTheRun;  // made after the storage, before the store
    };
    const Case cases[] = {
        {"an old file", [](const fs::path& at, const fs::path&) { WriteFileText(at, "old movie"); },
         false},
        {"a file made during the run",
         [](const fs::path& at, const fs::path&) { WriteFileText(at, "old movie"); }, true},
        {"a link to the source",
         [](const fs::path& at, const fs::path& source) { fs::create_symlink(source, at); }, false},
        {"a link made during the run",
         [](const fs::path& at, const fs::path& source) { fs::create_symlink(source, at); }, true},
        {"a dangling link",
         [](const fs::path& at, const fs::path& source) {
             fs::create_symlink(source.parent_path() / "missing", at);
         },
         false},
    };
    for (const Case& c : cases) {
        for (std::int32_t flags : {kKeep, kReplace}) {
            SCOPED_TRACE(c.what);
            const std::vector<std::uint8_t> source = ReadFileBytes(source_);
            if (!c.duringTheRun) {
                c.make(movie_, source_);
            }
            const fs::file_status before = fs::symlink_status(movie_);
            MovieSession session;
            OSErr result = session.Create(Utf8FromPath(movie_), flags);
            if (result == noErr) {
                ASSERT_EQ(session.AddVideoTrack(Utf8FromPath(source_)), noErr);
                ASSERT_EQ(session.AddFrame(0, 16), noErr);
                if (c.duringTheRun) {
                    c.make(movie_, source_);
                }
                result = session.Close();
            }
            EXPECT_EQ(result, dupFNErr);
            if (!c.duringTheRun) {
                EXPECT_EQ(fs::symlink_status(movie_).type(), before.type());
            }
            EXPECT_FALSE(IsMovieOfOneFrame(movie_));
            EXPECT_EQ(ReadFileBytes(source_), source);
            EXPECT_EQ(EntryNames(dir_.path()), (std::set<std::string>{"take.mov", "take-new.mov"}));
            fs::remove(movie_);
        }
    }
    EXPECT_EQ(StoreOneFrame(dir_ / "fresh.mov", source_, kKeep), noErr);
    EXPECT_TRUE(IsMovieOfOneFrame(dir_ / "fresh.mov"));
}

TEST_F(MovieStorageTest, PathsThatCannotTakeAFileAreRefused) {
    fs::create_directories(dir_ / "a folder");
    WriteFileText(dir_ / "a file", "x");
    for (const fs::path& path :
         {dir_ / "missing folder/take-new.mov", dir_ / "a folder", dir_ / "a file/take-new.mov"}) {
        MovieSession session;
        EXPECT_NE(session.Create(Utf8FromPath(path)), noErr) << path;
        EXPECT_EQ(session.movie(), nullptr);
        EXPECT_EQ(session.dataHandler(), nullptr);
    }
    EXPECT_EQ(EntryNames(dir_.path()), (std::set<std::string>{"take.mov", "a folder", "a file"}));
    EXPECT_TRUE(fs::is_empty(dir_ / "a folder"));
}

// Whether CreateMovieStorage refuses the path, asked in a child process that runs as an
// ordinary user, since permissions do not bind the superuser.
bool RefusedToOrdinaryUser(const fs::path& movie) {
    const pid_t child = fork();
    if (child == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
            _exit(2);
        }
        MovieSession session;
        _exit(session.Create(Utf8FromPath(movie)) != noErr ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(MovieStorageTest, FolderWithoutWritePermissionIsRefused) {
    fs::create_directories(dir_ / "locked");
    fs::permissions(dir_.path(), fs::perms::all, fs::perm_options::add);
    fs::permissions(dir_ / "locked", fs::perms::owner_all | fs::perms::group_read |
                                         fs::perms::group_exec | fs::perms::others_read |
                                         fs::perms::others_exec);
    if (geteuid() != 0) {
        fs::permissions(dir_ / "locked", fs::perms::owner_write, fs::perm_options::remove);
    }
    EXPECT_TRUE(RefusedToOrdinaryUser(dir_ / "locked/take-new.mov"));
    EXPECT_TRUE(fs::is_empty(dir_ / "locked"));
}

TEST_F(MovieStorageTest, AbandonedStorageLeavesNoFile) {
    MovieSession session;
    ASSERT_EQ(session.Create(Utf8FromPath(movie_)), noErr);
    CloseMovieStorage(session.dataHandler());
    EXPECT_NE(AddMovieToStorage(session.movie(), session.dataHandler()), noErr);
    session.Close();
    EXPECT_EQ(EntryNames(dir_.path()), (std::set<std::string>{"take.mov"}));
}

// A store that fails part-way, past a file size limit as on a full disk: nothing of the movie is
// left in the folder.
void ExpectFailedStoreLeavesNothing(const fs::path& folder) {
    const fs::path movie = folder / "take-new.mov";
    MovieSession session;
    ASSERT_EQ(session.Create(Utf8FromPath(movie)), noErr);
    ASSERT_EQ(session.AddVideoTrack(Utf8FromPath(folder / "take.mov")), noErr);
    for (std::uint32_t i = 0; i < 10000; ++i) {
        ASSERT_EQ(session.AddFrame(i * 32u, 16), noErr);
    }
    OSErr stored;
    {
        FileSizeLimit limit(4096);
        stored = session.Close();
    }
    EXPECT_EQ(stored, fsDataTooBigErr);
    EXPECT_EQ(EntryNames(folder), (std::set<std::string>{"take.mov"}));
}

TEST_F(MovieStorageTest, FailedStoreLeavesNoPartOfTheMovie) {
    ExpectFailedStoreLeavesNothing(dir_.path());
}

// The names that appear in a folder while it is watched (inotify): what any other program looking
// at the folder could have seen, however briefly.
class FolderWatch {
  public:
    explicit FolderWatch(const fs::path& folder) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        EXPECT_GE(inotify_add_watch(fd_, folder.c_str(), IN_CREATE | IN_MOVED_TO), 0);
    }
    ~FolderWatch() { close(fd_); }
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // The names that appeared since the last call, in order.
    std::vector<std::string> Appeared() {
        std::vector<std::string> names;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t got; (got = read(fd_, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                names.emplace_back(event->name);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return names;
    }

  private:
    int fd_;
};

bool MakesUnnamedFiles(const fs::path& folder) {
    const int fd = open(folder.c_str(), O_TMPFILE | O_WRONLY, 0600);
    if (fd < 0) {
        return false;
    }
    close(fd);
    return true;
}

// Where the file system makes unnamed files, no name but the movie's ever shows in the folder:
// not while CreateMovieStorage proves the folder takes files, nor while the movie is written.
TEST_F(MovieStorageTest, NoNameButTheMoviesEverAppearsInTheFolder) {
    if (!MakesUnnamedFiles(dir_.path())) {
        GTEST_SKIP() << "the temporary folder's file system makes no unnamed files (O_TMPFILE)";
    }
    FolderWatch watch(dir_.path());
    MovieSession session;
    ASSERT_EQ(session.Create(Utf8FromPath(movie_)), noErr);
    EXPECT_EQ(watch.Appeared(), std::vector<std::string>{}) << "while the folder was proved";
    ASSERT_EQ(session.AddVideoTrack(Utf8FromPath(source_)), noErr);
    ASSERT_EQ(session.AddFrame(0, 16), noErr);
    ASSERT_EQ(session.Close(), noErr);
    EXPECT_EQ(watch.Appeared(), std::vector<std::string>{"take-new.mov"});
    EXPECT_TRUE(IsMovieOfOneFrame(movie_));
}

// The documented stand-in's storage (tests/windows/test_runtime), which the Windows suite binds as
// the library people have installed: creating it over a user's file removes that file at once,
// and the store writes the movie at the path, under no other name, without a mark.
TEST_F(MovieStorageTest, TheDocumentedStandInDeletesAtOnce) {
    WriteFileText(movie_, "the user's own notes");
    FolderWatch watch(dir_.path());
    MovieSession session;
    ASSERT_EQ(session.Create(Utf8FromPath(movie_), kReplace, &DocumentedCreateMovieStorage), noErr);
    EXPECT_FALSE(fs::exists(fs::symlink_status(movie_))) << "the user's file is gone at once";
    ASSERT_EQ(session.AddVideoTrack(Utf8FromPath(source_)), noErr);
    ASSERT_EQ(session.AddFrame(0, 16), noErr);
    ASSERT_EQ(session.Close(), noErr);
    EXPECT_EQ(watch.Appeared(), std::vector<std::string>{"take-new.mov"})
        << "no other name was used";
    EXPECT_TRUE(IsMovieOfOneFrame(movie_));
    EXPECT_FALSE(IsMarkedMovie(Utf8FromPath(movie_)));
}

// The storage's promises where the file system makes no unnamed files, so a hidden named file
// takes the new movie until it is complete.
class MovieStorageWithoutUnnamedFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!folder_.unavailable().empty()) {
            GTEST_SKIP() << folder_.unavailable();
        }
        WriteFileBytes(folder_ / "take.mov", PatternBytes(64, 1));
    }

    FolderWithoutUnnamedFiles folder_;
};

TEST_F(MovieStorageWithoutUnnamedFiles, WhatTakesThePathMeanwhileIsKept) {
    const fs::path source = folder_ / "take.mov";
    const fs::path movie = folder_ / "take-new.mov";
    for (std::int32_t flags : {kKeep, kReplace}) {
        // Another program makes a file of the movie's name while the movie is made.
        MovieSession session;
        ASSERT_EQ(session.Create(Utf8FromPath(movie), flags), noErr);
        WriteFileText(movie, "old movie");
        ASSERT_EQ(session.AddVideoTrack(Utf8FromPath(source)), noErr);
        ASSERT_EQ(session.AddFrame(0, 16), noErr);
        EXPECT_EQ(session.Close(), dupFNErr);
        EXPECT_EQ(ReadFileBytes(movie).size(), 9u);
        EXPECT_EQ(EntryNames(folder_.path()), (std::set<std::string>{"take.mov", "take-new.mov"}));
        fs::remove(movie);
    }

    EXPECT_EQ(StoreOneFrame(folder_ / "fresh.mov", source, kKeep), noErr);
    EXPECT_TRUE(IsMovieOfOneFrame(folder_ / "fresh.mov"));
    EXPECT_EQ(EntryNames(folder_.path()), (std::set<std::string>{"take.mov", "fresh.mov"}));
}

TEST_F(MovieStorageWithoutUnnamedFiles, AnAbandonedOrFailedStoreLeavesNothing) {
    const fs::path movie = folder_ / "take-new.mov";
    {
        MovieSession session;
        ASSERT_EQ(session.Create(Utf8FromPath(movie)), noErr);
        EXPECT_EQ(EntryNames(folder_.path()), std::set<std::string>{"take.mov"});
        CloseMovieStorage(session.dataHandler());
        EXPECT_NE(AddMovieToStorage(session.movie(), session.dataHandler()), noErr);
    }
    EXPECT_EQ(EntryNames(folder_.path()), std::set<std::string>{"take.mov"});

    ExpectFailedStoreLeavesNothing(folder_.path());
}

}  // namespace
}  // namespace tarnwick::test
