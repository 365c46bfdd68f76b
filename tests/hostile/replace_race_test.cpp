// The built tool replaces its old movie while another program moves a user's file onto the same
// name: inotify tells the test when the tool opens the old movie for its last check, and the
// test moves the file in at once, as a sync client or a second copy job would. Whatever the
// timing, the user's file is never lost: the tool either replaces the movie it checked or
// refuses.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/fuse_folder.h"
#include "tests/support/md5.h"
#include "tests/support/temp_files.h"
#include "tests/support/tool_runs.h"

namespace {

namespace fs = std::filesystem;
using namespace tarnwick::test;

// Waits for the old movie's second opening (the first is the check before the scan, the second
// the last check before the store) and moves the user's file onto its name then.
class MoveOnSecondOpening {
  public:
    MoveOnSecondOpening(const fs::path& watched, const fs::path& moved)
        : inotify_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        inotify_add_watch(inotify_, watched.c_str(), IN_OPEN);
        thread_ = std::thread([this, watched, moved] {
            int openings = 0;
            alignas(inotify_event) char events[4096];
            while (!done_) {
                pollfd ready{inotify_, POLLIN, 0};
                if (poll(&ready, 1, 20) <= 0) {
                    continue;
                }
                const ssize_t got = read(inotify_, events, sizeof events);
                for (ssize_t at = 0; at < got;) {
                    const auto* event = reinterpret_cast<const inotify_event*>(events + at);
                    if ((event->mask & IN_OPEN) != 0 && ++openings == 2) {
                        std::error_code ignored;
                        fs::rename(moved, watched, ignored);
                    }
                    at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                }
            }
        });
    }
    ~MoveOnSecondOpening() {
        done_ = true;
        thread_.join();
        close(inotify_);
    }

  private:
    int inotify_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// The hashes of every file in the folder.
std::vector<std::string> HashesIn(const fs::path& folder) {
    std::vector<std::string> hashes;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        hashes.push_back(DataHashOfRange(entry.path(), 0, fs::file_size(entry.path())));
    }
    return hashes;
}

// Forty tries in a folder where names are exchanged in one step, and forty in a FUSE view
// (bindfs) that exchanges none, where the old movie is moved aside and verified first.
TEST(ReplaceRace, AUsersFileMovedOntoTheMovieAfterItsLastCheckIsNeverLost) {
    constexpr int kTries = 40;
    const FolderWithoutUnnamedFiles view;
    for (const bool throughView : {false, true}) {
        SCOPED_TRACE(throughView ? "a FUSE view" : "a local folder");
        if (throughView && view.path().empty()) {
            std::printf("skipped: %s\n", view.unavailable().c_str());
            continue;
        }
        for (int attempt = 0; attempt < kTries; ++attempt) {
            SCOPED_TRACE(attempt);
            TempDir local;
            const fs::path dir = throughView ? view.path() : local.path();
            for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
                fs::remove_all(entry.path());
            }
            GenerateDamagedMovie(dir / "take.mov", {"--frames", "3"});
            ASSERT_EQ(RunTool(dir, {"2048", "1152", "25000", "take.mov"}).exitCode, 0);
            std::ofstream(dir / "user.mov") << "the user's own movie, attempt " << attempt;
            const std::string user =
                DataHashOfRange(dir / "user.mov", 0, fs::file_size(dir / "user.mov"));

            const ProgramResult run = [&] {
                const MoveOnSecondOpening mover(dir / "take-new.mov", dir / "user.mov");
                return RunTool(dir, {"2048", "1152", "25000", "take.mov"});
            }();
            const std::vector<std::string> hashes = HashesIn(dir);
            EXPECT_NE(std::find(hashes.begin(), hashes.end(), user), hashes.end())
                << "the user's file is gone; the tool said:\n"
                << run.output;
        }
    }
}

}  // namespace
