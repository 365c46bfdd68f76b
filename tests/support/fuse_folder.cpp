/*
 * Makes a bindfs view of a temporary folder and records in unavailable_ why it cannot be used. The
 * constructor creates the real folder and the mount point under base_, checks /dev/fuse, mounts
 * the view, then tests whether the view refuses O_TMPFILE. The destructor unmounts only when
 * mounted_ was set.
 */
#include "tests/support/fuse_folder.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/run_program.h"

extern char** environ;

namespace tarnwick::test {

namespace fs = std::filesystem;

namespace {

// Mounts real at view with bindfs. Its daemon lives on with the mount, so it gets no pipe for
// standard output (RunProgram would wait for the pipe's end).
bool MountView(const fs::path& real, const fs::path& view) {
    // The strings are held in locals because argv needs char* and not const char*.
    std::string program = "bindfs";
    std::string from = real.string();
    std::string to = view.string();
    char* argv[] = {program.data(), from.data(), to.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output goes to /dev/null.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    // posix_spawnp searches PATH for bindfs. Success needs the spawned process to exit with status
    // 0.
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return spawned == 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

}  // namespace

FolderWithoutUnnamedFiles::FolderWithoutUnnamedFiles() {
    const fs::path real = base_ / "real";
    const fs::path view = base_ / "view";
    fs::create_directory(real);
    fs::create_directory(view);
    if (access("/dev/fuse", R_OK | W_OK) != 0) {
        unavailable_ = "/dev/fuse cannot be opened here, so no FUSE file system can be mounted";
        return;
    }
    if (!MountView(real, view)) {
        unavailable_ = "bindfs (Debian package bindfs) is missing or could not mount a folder";
        return;
    }
    mounted_ = view;
    // If the view accepts O_TMPFILE, it is still mounted, but it is marked unusable.
    const int fd = open(view.c_str(), O_TMPFILE | O_WRONLY, 0600);
    if (fd >= 0) {
        close(fd);
        unavailable_ =
            "this bindfs makes unnamed files, so it cannot stand for a file system "
            "without them";
    }
}

FolderWithoutUnnamedFiles::~FolderWithoutUnnamedFiles() {
    if (!mounted_.empty()) {
        RunProgram({"fusermount", "-u", mounted_.string()});
    }
}

// If the mount failed, mounted_ is empty and only the converted name comes back.
fs::path FolderWithoutUnnamedFiles::operator/(std::string_view utf8Name) const {
    return mounted_ / PathFromUtf8(utf8Name);
}

}  // namespace tarnwick::test
