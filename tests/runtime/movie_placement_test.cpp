// How the tool's movie takes its path, over our runtime: which old entries give way, judged when
// the movie is prepared and again right before it takes the path, that a failed store keeps the
// old movie and leaves no part of the new one, on file systems with and without unnamed files;
// and the one table from the system's errors to the result codes that the user's reasons follow.
#include <errno.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "movie/movie_placement.h"
#include "movie/quicktime_movie.h"
#include "movie/result_codes.h"
#include "platform/store_claims.h"
#include "tests/runtime/file_size_limit.h"
#include "tests/support/ffprobe_report.h"
#include "tests/support/fuse_folder.h"
#include "tests/support/temp_files.h"

namespace tarnwick::test {
namespace {

namespace fs = std::filesystem;
using OldMovie = CQuickTimeMovie::OldMovie;
using StoreResult = CQuickTimeMovie::StoreResult;

constexpr OSType kCodec = FourCharCode('V', 'X', 'H', 'D');

// A movie the tool is making at path over source, with frames of 16 bytes every 32 placed.
class ToolMovie {
  public:
    ToolMovie(const fs::path& path, const fs::path& source, int frames = 1) {
        created_ = movie_.CreateMovieFile(Utf8FromPath(path).c_str());
        if (!created_) {
            return;
        }
        EXPECT_TRUE(movie_.AddVideoTrack(2048, 1152, kCodec, "Vellix HD", 25,
                                         Utf8FromPath(source).c_str()));
        for (int i = 0; i < frames; ++i) {
            EXPECT_EQ(movie_.AddFrame(i * 32u, i * 32u + 16, 1), FramePlacement::Placed);
        }
    }

    bool created() const { return created_; }
    MovieFailure error() const { return movie_.LastFailure(); }
    StoreResult Close(OldMovie oldMovie = OldMovie::Replace) { return movie_.Close(oldMovie); }

  private:
    CQuickTimeMovie movie_;
    bool created_ = false;
};

// Stores a one-frame movie of source at movie; why the first failing step failed.
MovieFailure StoreOneFrame(const fs::path& movie, const fs::path& source,
                           OldMovie oldMovie = OldMovie::Replace) {
    ToolMovie tool(movie, source);
    if (!tool.created()) {
        return tool.error();
    }
    const StoreResult result = tool.Close(oldMovie);
    return result == StoreResult::Stored ? MovieFailure::None : tool.error();
}

// An old movie of the tool's at movie, as an earlier run leaves one; its bytes.
std::vector<std::uint8_t> StoreOldMovie(const fs::path& movie, const fs::path& source) {
    EXPECT_EQ(StoreOneFrame(movie, source), MovieFailure::None);
    return ReadFileBytes(movie);
}

bool IsMovieOfOneFrame(const fs::path& movie) {
    const ProbeReport report = ProbeMovie(movie);
    return report.ok && report.packets.size() == 1;
}

class MoviePlacementTest : public ::testing::Test {
  protected:
    void SetUp() override { WriteFileBytes(source_, PatternBytes(64 * 1024, 1)); }

    TempDir dir_;
    fs::path source_ = dir_ / "take.mov";
    fs::path movie_ = dir_ / "take-new.mov";
};

TEST_F(MoviePlacementTest, OldMovieIsReplacedOnlyWhenTheMovieIsStored) {
    const std::vector<std::uint8_t> oldMovie = StoreOldMovie(movie_, source_);
    EXPECT_TRUE(IsMarkedMovie(Utf8FromPath(movie_)));
    ToolMovie tool(movie_, source_, 2);
    ASSERT_TRUE(tool.created());
    EXPECT_EQ(ReadFileBytes(movie_), oldMovie) << "the old movie is untouched until the store";
    EXPECT_EQ(EntryNames(dir_.path()), (std::set<std::string>{"take.mov", "take-new.mov"}))
        << "a run stopped before the store leaves nothing behind";
    ASSERT_EQ(tool.Close(), StoreResult::Stored);
    EXPECT_EQ(ProbeMovie(movie_).packets.size(), 2u);
    EXPECT_EQ(EntryNames(dir_.path()), (std::set<std::string>{"take.mov", "take-new.mov"}));
}

// Something another program puts at the path while the movie is made, over an old movie, is
// judged again right before the movie takes the path, and stays.
TEST_F(MoviePlacementTest, WhatTakesThePathDuringTheRunIsJudgedAgainBeforeTheStore) {
    struct Case {
        const char* what;
        void (*make)(const fs::path& at);
        MovieFailure error;
    };
    const Case cases[] = {
        {"a user's file", [](const fs::path& at) { WriteFileText(at, "notes"); },
         MovieFailure::OtherFile},
        {"a named pipe", [](const fs::path& at) { ASSERT_EQ(mkfifo(at.c_str(), 0644), 0); },
         MovieFailure::PipeOrSocket},
        {"a folder", [](const fs::path& at) { fs::create_directory(at); }, MovieFailure::Folder},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StoreOldMovie(movie_, source_);
        ToolMovie tool(movie_, source_);
        ASSERT_TRUE(tool.created());
        fs::remove(movie_);
        c.make(movie_);
        const fs::file_status before = fs::symlink_status(movie_);
        EXPECT_EQ(tool.Close(), StoreResult::Failed);
        EXPECT_EQ(tool.error(), c.error);
        EXPECT_EQ(fs::symlink_status(movie_).type(), before.type());
        EXPECT_EQ(EntryNames(dir_.path()), (std::set<std::string>{"take.mov", "take-new.mov"}));
        fs::remove_all(movie_);
    }
}

TEST_F(MoviePlacementTest, LinkAtThePathIsReplacedAndItsTargetLeftAlone) {
    const fs::path target = dir_ / "precious.bin";
    WriteFileText(target, "precious");
    fs::create_symlink(target, movie_);
    ASSERT_EQ(StoreOneFrame(movie_, source_), MovieFailure::None);
    EXPECT_FALSE(fs::is_symlink(movie_));
    EXPECT_TRUE(IsMovieOfOneFrame(movie_));
    EXPECT_EQ(ReadFileBytes(target).size(), 8u);

    fs::remove(movie_);
    fs::create_symlink(dir_ / "missing", movie_);  // a dangling link
    ASSERT_EQ(StoreOneFrame(movie_, source_), MovieFailure::None);
    EXPECT_FALSE(fs::exists(dir_ / "missing"));
    EXPECT_TRUE(IsMovieOfOneFrame(movie_));
}

TEST_F(MoviePlacementTest, LinkToTheSourceNeverWritesTheSource) {
    fs::create_symlink(source_, movie_);
    const auto before = ReadFileBytes(source_);
    ASSERT_EQ(StoreOneFrame(movie_, source_), MovieFailure::None);
    EXPECT_EQ(ReadFileBytes(source_), before);
}

// A store that fails part-way, past a file size limit as on a full disk: the old movie of that
// name stays, and nothing of the new one is left beside it.
void ExpectFailedStoreKeepsTheOldMovie(const fs::path& folder) {
    const fs::path movie = folder / "take-new.mov";
    const std::vector<std::uint8_t> oldMovie = StoreOldMovie(movie, folder / "take.mov");
    ToolMovie tool(movie, folder / "take.mov", 10000);
    ASSERT_TRUE(tool.created());
    StoreResult stored;
    {
        FileSizeLimit limit(4096);
        stored = tool.Close();
    }
    EXPECT_EQ(stored, StoreResult::Failed);
    EXPECT_EQ(tool.error(), MovieFailure::FileTooLarge);
    EXPECT_EQ(ReadFileBytes(movie), oldMovie);
    EXPECT_EQ(EntryNames(folder), (std::set<std::string>{"take.mov", "take-new.mov"}));
}

TEST_F(MoviePlacementTest, FailedStoreLeavesTheOldFileAndNoPartOfTheNewOne) {
    ExpectFailedStoreKeepsTheOldMovie(dir_.path());
}

// A placement the system refuses for want of permission says so (permErr): the user reads why
// on the could-not-create line. A sticky folder lets no one else replace the superuser's link
// there, though anyone may make files in it. Asked in a child process that runs as an ordinary
// user; the link's target stays as it was.
TEST_F(MoviePlacementTest, APermissionErrorWhilePlacingIsNamed) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs the superuser to own the link an ordinary user may not replace";
    }
    const fs::path sticky = dir_ / "shared";
    fs::create_directory(sticky);
    fs::permissions(dir_.path(), fs::perms::all, fs::perm_options::add);
    fs::permissions(sticky, fs::perms::all | fs::perms::sticky_bit);
    WriteFileText(dir_ / "precious.bin", "precious");
    fs::create_symlink(dir_ / "precious.bin", sticky / "take-new.mov");
    fs::permissions(source_, fs::perms::all, fs::perm_options::add);
    const pid_t child = fork();
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) {
            _exit(2);
        }
        ToolMovie tool(sticky / "take-new.mov", source_);
        if (!tool.created()) {
            _exit(3);
        }
        const StoreResult result = tool.Close();
        _exit(result == StoreResult::Failed && tool.error() == MovieFailure::NoPermission ? 0 : 4);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(fs::is_symlink(sticky / "take-new.mov"));
    EXPECT_EQ(ReadFileBytes(dir_ / "precious.bin").size(), 8u);
    EXPECT_EQ(EntryNames(sticky), std::set<std::string>{"take-new.mov"});
}

// The one table from the system's error numbers to the result codes.
// What runs that are gone left under the hidden names: only files that no run claims are
// judged; a store of the tool's goes (the old movie it was to replace is still at the path or
// moved aside), an old movie moved aside stays and is named, and anything else stays
// unmentioned, whatever its name.
TEST_F(MoviePlacementTest, WhatAGoneRunLeftIsClearedOnlyWhenItIsAStoreOfTheTools) {
    const std::vector<std::uint8_t> finished = StoreOldMovie(dir_ / "earlier.mov", source_);
    std::vector<std::uint8_t> unfinished(finished.begin(), finished.begin() + 200);
    const auto bytes = [](const std::vector<std::uint8_t>& content) {
        return [content](const fs::path& at) { WriteFileBytes(at, content); };
    };
    const auto text = [](const char* content) {
        return [content](const fs::path& at) { WriteFileText(at, content); };
    };
    struct Case {
        const char* what;
        const char* name;
        std::function<void(const fs::path&)> make;
        bool claimed;
        const char* expected;   // "removed", "kept", or "left" alone and unmentioned
        bool isSource = false;  // the damaged movie the run reads
    };
    const Case cases[] = {
        {"an unfinished store", ".tarnwick-11.part", bytes(unfinished), false, "removed"},
        {"an empty store", ".tarnwick-12.part", text(""), false, "removed"},
        {"a finished store, not yet placed", ".tarnwick-13.part", bytes(finished), false,
         "removed"},
        {"a store a live run claims", ".tarnwick-14.part", bytes(unfinished), true, "left"},
        {"a store that is the run's source", ".tarnwick-19.part", bytes(unfinished), false, "left",
         true},
        {"a user's file of a store's name", ".tarnwick-15.part", text("notes"), false, "left"},
        {"a link of a store's name to a movie", ".tarnwick-16.part",
         [&](const fs::path& at) {
             WriteFileBytes(dir_ / "target.bin", unfinished);
             fs::create_symlink("target.bin", at);
         },
         false, "left"},
        {"a store of another name", ".tarnwick-1x.part", bytes(unfinished), false, "left"},
        {"an old movie moved aside", ".tarnwick-17.old", bytes(finished), false, "kept"},
        {"a user's file of a moved-aside name", ".tarnwick-18.old", text("notes"), false, "left"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path at = dir_ / c.name;
        c.make(at);
        const std::unique_ptr<platform::StoreClaim> claim =
            c.claimed ? platform::StoreClaim::Hold(Utf8FromPath(at)) : nullptr;
        const std::vector<std::uint8_t> before =
            fs::is_symlink(at) ? std::vector<std::uint8_t>{} : ReadFileBytes(at);

        const LeftoverStores found =
            ClearLeftoverStores(Utf8FromPath(movie_), Utf8FromPath(c.isSource ? at : source_));
        const std::vector<std::string> named = {Utf8FromPath(at)};
        const std::string expected = c.expected;
        EXPECT_EQ(found.removed, expected == "removed" ? named : std::vector<std::string>{});
        EXPECT_EQ(found.kept, expected == "kept" ? named : std::vector<std::string>{});
        if (expected == "removed") {
            EXPECT_FALSE(fs::exists(fs::symlink_status(at)));
        } else {
            EXPECT_EQ(fs::is_symlink(at) ? std::vector<std::uint8_t>{} : ReadFileBytes(at), before);
            fs::remove(at);
        }
    }
    EXPECT_EQ(EntryNames(dir_.path()),
              (std::set<std::string>{"take.mov", "earlier.mov", "target.bin"}));
}

TEST(ResultCodes, EachSystemErrorHasItsCode) {
    struct Case {
        const char* what;
        int number;
        OSErr code;
    };
    const Case cases[] = {
        {"none", 0, noErr},
        {"no permission", EACCES, permErr},
        {"an operation not permitted", EPERM, permErr},
        {"a full disk", ENOSPC, dskFulErr},
        {"a full quota", EDQUOT, dskFulErr},
        {"a file too large for the system", EFBIG, fsDataTooBigErr},
        {"a read-only disk", EROFS, vLckdErr},
        {"a missing folder", ENOENT, dirNFErr},
        {"a file where a folder should be", ENOTDIR, dirNFErr},
        {"a name too long", ENAMETOOLONG, bdNamErr},
        {"a name taken", EEXIST, dupFNErr},
        {"a folder", EISDIR, notAFileErr},
        {"anything else", EIO, ioErr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ResultCodeOf(static_cast<platform::SystemError>(c.number)), c.code) << c.what;
    }
}

// Where the file system makes no unnamed files, the runtime writes the movie under the hidden
// name from the start; only the tool's placement gives it the path.
class MoviePlacementWithoutUnnamedFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!folder_.unavailable().empty()) {
            GTEST_SKIP() << folder_.unavailable();
        }
        WriteFileBytes(folder_ / "take.mov", PatternBytes(64 * 1024, 1));
    }

    FolderWithoutUnnamedFiles folder_;
};

TEST_F(MoviePlacementWithoutUnnamedFiles, OldMoviesAndLinksAreReplacedOnlyWhenAllowedAndComplete) {
    const fs::path source = folder_ / "take.mov";
    const fs::path movie = folder_ / "take-new.mov";
    for (OldMovie oldMovie : {OldMovie::Keep, OldMovie::Replace}) {
        // Another program makes a file of the movie's name while the movie is made.
        ToolMovie tool(movie, source);
        ASSERT_TRUE(tool.created());
        WriteFileText(movie, "old movie");
        if (oldMovie == OldMovie::Keep) {
            EXPECT_EQ(tool.Close(oldMovie), StoreResult::OldMovieKept);
        } else {
            EXPECT_EQ(tool.Close(oldMovie), StoreResult::Failed);
            EXPECT_EQ(tool.error(), MovieFailure::OtherFile);
        }
        EXPECT_EQ(ReadFileBytes(movie).size(), 9u);
        EXPECT_EQ(EntryNames(folder_.path()), (std::set<std::string>{"take.mov", "take-new.mov"}));
        fs::remove(movie);
    }

    EXPECT_EQ(StoreOneFrame(folder_ / "fresh.mov", source, OldMovie::Keep), MovieFailure::None);
    EXPECT_TRUE(IsMovieOfOneFrame(folder_ / "fresh.mov"));

    StoreOldMovie(movie, source);
    ASSERT_EQ(StoreOneFrame(movie, source), MovieFailure::None);
    EXPECT_TRUE(IsMovieOfOneFrame(movie));

    fs::remove(movie);
    WriteFileText(folder_ / "precious.bin", "precious");
    fs::create_symlink("precious.bin", movie);
    ASSERT_EQ(StoreOneFrame(movie, source), MovieFailure::None);
    EXPECT_FALSE(fs::is_symlink(movie));
    EXPECT_TRUE(IsMovieOfOneFrame(movie));
    EXPECT_EQ(ReadFileBytes(folder_ / "precious.bin").size(), 8u);
    EXPECT_EQ(EntryNames(folder_.path()),
              (std::set<std::string>{"take.mov", "take-new.mov", "fresh.mov", "precious.bin"}));
}

TEST_F(MoviePlacementWithoutUnnamedFiles, AFailedStoreKeepsTheOldMovie) {
    ExpectFailedStoreKeepsTheOldMovie(folder_.path());
}

}  // namespace
}  // namespace tarnwick::test
