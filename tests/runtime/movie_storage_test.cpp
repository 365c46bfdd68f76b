// Movie storage: which paths take a movie, how an old file or a link is replaced, and that a
// failed or abandoned store leaves the old file and no half-written one, on file systems with and
// without unnamed files.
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

#include "movie/movie_mark.h"
#include "runtime/movie_storage.h"
#include "tests/runtime/movie_session.h"
#include "tests/support/ffprobe_report.h"
#include "tests/support/fuse_folder.h"
#include "tests/support/temp_files.h"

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

// An old movie of this runtime's at movie, as an earlier run leaves one; its bytes.
std::vector<std::uint8_t> StoreOldMovie(const fs::path& movie, const fs::path& source) {
    EXPECT_EQ(StoreOneFrame(movie, source, kReplace), noErr);
    return ReadFileBytes(movie);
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

TEST_F(MovieStorageTest, OldMovieIsReplacedOnlyWhenTheMovieIsStored) {
    const std::vector<std::uint8_t> oldMovie = StoreOldMovie(movie_, source_);
    MovieSession session;
    ASSERT_EQ(session.Create(Utf8FromPath(movie_)), noErr);
    ASSERT_EQ(session.AddVideoTrack(Utf8FromPath(source_)), noErr);
    ASSERT_EQ(session.AddFrame(0, 16), noErr);
    ASSERT_EQ(session.AddFrame(16, 16), noErr);
    EXPECT_EQ(ReadFileBytes(movie_), oldMovie) << "the old movie is untouched until the store";
    EXPECT_EQ(EntryNames(dir_.path()), (std::set<std::string>{"take.mov", "take-new.mov"}))
        << "a run stopped before the store leaves nothing behind";
    ASSERT_EQ(session.Close(), noErr);
    EXPECT_EQ(ProbeMovie(movie_).packets.size(), 2u);
    EXPECT_EQ(EntryNames(dir_.path()), (std::set<std::string>{"take.mov", "take-new.mov"}));
}

// Something another program puts at the path while the movie is made, over an old movie, is
// judged again right before the movie takes the path, and stays.
TEST_F(MovieStorageTest, WhatTakesThePathDuringTheRunIsJudgedAgainBeforeTheStore) {
    struct Case {
        const char* what;
        void (*make)(const fs::path& at);
        OSErr error;
    };
    const Case cases[] = {
        {"a user's file", [](const fs::path& at) { WriteFileText(at, "notes"); }, dupFNErr},
        {"a named pipe", [](const fs::path& at) { ASSERT_EQ(mkfifo(at.c_str(), 0644), 0); },
         pipeNotFileErr},
        {"a folder", [](const fs::path& at) { fs::create_directory(at); }, notAFileErr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StoreOldMovie(movie_, source_);
        MovieSession session;
        ASSERT_EQ(session.Create(Utf8FromPath(movie_)), noErr);
        ASSERT_EQ(session.AddVideoTrack(Utf8FromPath(source_)), noErr);
        ASSERT_EQ(session.AddFrame(0, 16), noErr);
        fs::remove(movie_);
        c.make(movie_);
        const fs::file_status before = fs::symlink_status(movie_);
        EXPECT_EQ(session.Close(), c.error);
        EXPECT_EQ(fs::symlink_status(movie_).type(), before.type());
        EXPECT_EQ(EntryNames(dir_.path()), (std::set<std::string>{"take.mov", "take-new.mov"}));
        fs::remove_all(movie_);
    }
}

TEST_F(MovieStorageTest, ExistingFileIsKeptWithoutTheReplaceFlag) {
    WriteFileText(movie_, "old movie");
    EXPECT_NE(StoreOneFrame(movie_, source_, kKeep), noErr);
    EXPECT_EQ(ReadFileBytes(movie_).size(), 9u);
    EXPECT_EQ(StoreOneFrame(dir_ / "fresh.mov", source_, kKeep), noErr);
    EXPECT_TRUE(IsMovieOfOneFrame(dir_ / "fresh.mov"));
}

TEST_F(MovieStorageTest, LinkAtThePathIsReplacedAndItsTargetLeftAlone) {
    const fs::path target = dir_ / "precious.bin";
    WriteFileText(target, "precious");
    fs::create_symlink(target, movie_);
    ASSERT_EQ(StoreOneFrame(movie_, source_, kReplace), noErr);
    EXPECT_FALSE(fs::is_symlink(movie_));
    EXPECT_TRUE(IsMovieOfOneFrame(movie_));
    EXPECT_EQ(ReadFileBytes(target).size(), 8u);

    fs::remove(movie_);
    fs::create_symlink(dir_ / "missing", movie_);  // a dangling link
    ASSERT_EQ(StoreOneFrame(movie_, source_, kReplace), noErr);
    EXPECT_FALSE(fs::exists(dir_ / "missing"));
    EXPECT_TRUE(IsMovieOfOneFrame(movie_));
}

TEST_F(MovieStorageTest, LinkToTheSourceNeverWritesTheSource) {
    fs::create_symlink(source_, movie_);
    const auto before = ReadFileBytes(source_);
    ASSERT_EQ(StoreOneFrame(movie_, source_, kReplace), noErr);
    EXPECT_EQ(ReadFileBytes(source_), before);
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

// Limits the size of files this process may write, as a full disk would.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &previous_);
        previousHandler_ = signal(SIGXFSZ, SIG_IGN);
        rlimit limit = previous_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &previous_);
        signal(SIGXFSZ, previousHandler_);
    }

  private:
    rlimit previous_{};
    sighandler_t previousHandler_ = SIG_DFL;
};

// A store that fails part-way, as on a full disk: the old movie of that name stays, and nothing
// of the new one is left beside it.
void ExpectFailedStoreKeepsTheOldMovie(const fs::path& folder) {
    const fs::path movie = folder / "take-new.mov";
    const std::vector<std::uint8_t> oldMovie = StoreOldMovie(movie, folder / "take.mov");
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
    EXPECT_EQ(stored, dskFulErr);
    EXPECT_EQ(ReadFileBytes(movie), oldMovie);
    EXPECT_EQ(EntryNames(folder), (std::set<std::string>{"take.mov", "take-new.mov"}));
}

TEST_F(MovieStorageTest, FailedStoreLeavesTheOldFileAndNoPartOfTheNewOne) {
    ExpectFailedStoreKeepsTheOldMovie(dir_.path());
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

// The documented stand-in's storage, which the Windows suite binds as the library people have
// installed: creating it over a user's file removes that file at once and makes the movie's file
// at the path, and the store writes the movie into that same file (its inode), under no other
// name, without our runtime's mark.
TEST_F(MovieStorageTest, TheDocumentedStandInDeletesAtOnceAndWritesInPlace) {
    struct Behaviour {
        Behaviour() { runtime::gStorageBehaviour = runtime::StorageBehaviour::Documented; }
        ~Behaviour() { runtime::gStorageBehaviour = runtime::StorageBehaviour::Ours; }
    } documented;
    WriteFileText(movie_, "the user's own notes");
    FolderWatch watch(dir_.path());
    MovieSession session;
    ASSERT_EQ(session.Create(Utf8FromPath(movie_)), noErr);
    EXPECT_EQ(fs::file_size(movie_), 0u) << "the user's file is gone at once";
    EXPECT_EQ(watch.Appeared(), std::vector<std::string>{"take-new.mov"});
    struct stat made {};
    ASSERT_EQ(stat(movie_.c_str(), &made), 0);
    ASSERT_EQ(session.AddVideoTrack(Utf8FromPath(source_)), noErr);
    ASSERT_EQ(session.AddFrame(0, 16), noErr);
    ASSERT_EQ(session.Close(), noErr);
    EXPECT_EQ(watch.Appeared(), std::vector<std::string>{}) << "no other name was used";
    struct stat stored {};
    ASSERT_EQ(stat(movie_.c_str(), &stored), 0);
    EXPECT_EQ(stored.st_ino, made.st_ino) << "the movie was not written in place";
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

TEST_F(MovieStorageWithoutUnnamedFiles, OldMoviesAndLinksAreReplacedOnlyWhenAllowedAndComplete) {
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

    StoreOldMovie(movie, source);
    ASSERT_EQ(StoreOneFrame(movie, source, kReplace), noErr);
    EXPECT_TRUE(IsMovieOfOneFrame(movie));

    fs::remove(movie);
    WriteFileText(folder_ / "precious.bin", "precious");
    fs::create_symlink("precious.bin", movie);
    ASSERT_EQ(StoreOneFrame(movie, source, kReplace), noErr);
    EXPECT_FALSE(fs::is_symlink(movie));
    EXPECT_TRUE(IsMovieOfOneFrame(movie));
    EXPECT_EQ(ReadFileBytes(folder_ / "precious.bin").size(), 8u);
    EXPECT_EQ(EntryNames(folder_.path()),
              (std::set<std::string>{"take.mov", "take-new.mov", "fresh.mov", "precious.bin"}));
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

    ExpectFailedStoreKeepsTheOldMovie(folder_.path());
}

}  // namespace
}  // namespace tarnwick::test
