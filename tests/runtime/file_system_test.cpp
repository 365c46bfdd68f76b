// New files where the file system makes no unnamed ones, made at their path at once: the file is
// removed when the user stops the process with a signal, and the process's own signal handling
// is left as it was once no such file is left. Each case runs in a child process, which the
// signal ends.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "runtime/errors.h"
#include "runtime/file_system.h"
#include "tests/support/fuse_folder.h"
#include "tests/support/temp_files.h"

namespace tarnwick::test {
namespace {

namespace fs = std::filesystem;
using runtime::CreateFileAt;
using runtime::NewFile;

// How a child process ended: its exit code, or 1000 + the signal that ended it.
int EndOf(pid_t child) {
    int status = 0;
    if (waitpid(child, &status, 0) != child) {
        return -1;
    }
    return WIFSIGNALED(status) ? 1000 + WTERMSIG(status) : WEXITSTATUS(status);
}

class NamedNewFile : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!folder_.unavailable().empty()) {
            GTEST_SKIP() << folder_.unavailable();
        }
    }

    std::string MoviePath() const { return Utf8FromPath(folder_ / "take-new.mov"); }

    FolderWithoutUnnamedFiles folder_;
};

TEST_F(NamedNewFile, IsRemovedWhenASignalStopsTheProcess) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        if (child == 0) {
            OSErr error = noErr;
            const std::unique_ptr<NewFile> file = CreateFileAt(MoviePath(), error);
            const bool written = file && file->Write("movie", 5) == noErr;
            if (write(ready[1], &written, 1) != 1) {
                _exit(2);
            }
            pause();
            _exit(3);
        }
        close(ready[1]);
        bool written = false;
        ASSERT_EQ(read(ready[0], &written, 1), 1);
        close(ready[0]);
        EXPECT_TRUE(written);
        EXPECT_EQ(EntryNames(folder_.path()), std::set<std::string>{"take-new.mov"});

        kill(child, signal);
        EXPECT_EQ(EndOf(child), 1000 + signal) << "the signal ends the process as it would have";
        EXPECT_EQ(EntryNames(folder_.path()), std::set<std::string>{});
    }
}

TEST_F(NamedNewFile, LeavesTheProcesssSignalHandlingAsItWas) {
    const pid_t child = fork();
    if (child == 0) {
        signal(SIGINT, SIG_IGN);
        signal(SIGTERM, [](int) { _exit(42); });
        {
            OSErr error = noErr;
            const std::unique_ptr<NewFile> file = CreateFileAt(MoviePath(), error);
            if (!file) {
                _exit(2);
            }
            raise(SIGINT);  // still ignored while the file is there
            if (file->Write("movie", 5) != noErr || file->Finish() != noErr) {
                _exit(3);
            }
        }
        raise(SIGTERM);  // the process's own handler again
        _exit(4);
    }
    EXPECT_EQ(EndOf(child), 42);
    EXPECT_EQ(EntryNames(folder_.path()), std::set<std::string>{"take-new.mov"});
    EXPECT_EQ(ReadFileBytes(folder_ / "take-new.mov").size(), 5u);
}

}  // namespace
}  // namespace tarnwick::test
