/*
 * Starts a Python FUSE server that serves a backing folder over a mount point, and later takes it
 * down again. MissingPart checks what the server needs, in order, and returns the first thing
 * missing. The constructor turns the ranges and behaviour into command-line flags, spawns the
 * interpreter, and polls until the mount point sits on a different device than its parent, the
 * server exits, or 10 seconds pass. The destructor relies on server_ and mounted_ from that run:
 * it unmounts, waits for the server, signals it if needed, and finally detaches any mount that is
 * left.
 */
#include "tests/support/failing_media_mount.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tests/support/run_program.h"

// Passed to posix_spawn so the server inherits this process's environment.
extern char** environ;

namespace tarnwick::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Debian's interpreter, which python3-fusepy installs for, whatever else PATH offers.
constexpr const char* kPython = "/usr/bin/python3";

// A folder counts as mounted when both it and its parent can be stat'ed and their device IDs
// differ. It is false when either stat fails, for example before the folder exists.
bool IsMountPoint(const fs::path& folder) {
    struct stat inside;
    struct stat parent;
    return stat(folder.c_str(), &inside) == 0 && stat(folder.parent_path().c_str(), &parent) == 0 &&
           inside.st_dev != parent.st_dev;
}

// Waits up to the timeout for the server to end; true when it did.
bool AwaitExit(pid_t server, std::chrono::milliseconds timeout) {
    // Polls every 20 ms. waitpid with WNOHANG returns 0 while the child still runs, so any other
    // result ends the loop and counts as an exit; that includes -1 for a child that is already
    // reaped.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    while (waitpid(server, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

}  // namespace

std::string FailingMediaMount::MissingPart() {
    // Root comes first because the mount needs it no matter what else is present.
    if (geteuid() != 0) {
        return "mounting a FUSE file system needs root";
    }
    if (access("/dev/fuse", R_OK | W_OK) != 0) {
        return "/dev/fuse is missing";
    }
    // Only the exit code of a version query is used, as a test that fusermount3 is present.
    if (RunProgram({"fusermount3", "-V"}).exitCode != 0) {
        return "fusermount3 is missing (Debian package fuse3)";
    }
    // The import is checked with the same interpreter the server runs under.
    if (RunProgram({kPython, "-c", "import fusepy"}).exitCode != 0) {
        return "python3 cannot import fusepy (Debian package python3-fusepy)";
    }
    // An empty string means nothing is missing.
    return {};
}

FailingMediaMount::FailingMediaMount(const fs::path& backing, const fs::path& mountpoint,
                                     const std::vector<FailingRange>& ranges, const fs::path& log,
                                     const FailingMediaBehaviour& behaviour)
    : mountpoint_(mountpoint) {
    // The script path comes from the TARNWICK_FAILING_MEDIA macro. The backing folder and the
    // mount point follow it as positional arguments, ahead of every flag.
    std::vector<std::string> arguments = {kPython, TARNWICK_FAILING_MEDIA, backing.string(),
                                          mountpoint.string()};
    for (const FailingRange& range : ranges) {
        // Appended part by part: GCC 12 warns falsely about ":" + a temporary string.
        std::string text = range.name;
        // For example, a range {"a.mov", 100, 200, 3} becomes "--bad a.mov:100-200:3"; with
        // failures -1 the ":3" is left off.
        text.append(":").append(std::to_string(range.begin));
        text.append("-").append(std::to_string(range.end));
        if (range.failures >= 0) {
            text.append(":").append(std::to_string(range.failures));
        }
        arguments.insert(arguments.end(), {"--bad", text});
    }
    if (!log.empty()) {
        arguments.insert(arguments.end(), {"--log", log.string()});
    }
    // Zero values send no flag, so the server keeps its own defaults.
    if (behaviour.delaySeconds > 0) {
        arguments.insert(arguments.end(), {"--delay", std::to_string(behaviour.delaySeconds)});
    }
    if (behaviour.blockSize > 0) {
        arguments.insert(arguments.end(), {"--block-size", std::to_string(behaviour.blockSize)});
    }
    if (!behaviour.endingName.empty()) {
        std::string text = behaviour.endingName;
        text.append(":").append(std::to_string(behaviour.endsAt));
        arguments.insert(arguments.end(), {"--ends", text});
    }
    // The default of 1 sends no flag; only a coarser step is passed on.
    if (behaviour.timeStepNanoseconds > 1) {
        arguments.insert(arguments.end(),
                         {"--time-step", std::to_string(behaviour.timeStepNanoseconds)});
    }
    // These pointers point into the strings of arguments, so arguments must stay alive through
    // posix_spawn. The nullptr ends the list.
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    // posix_spawn takes the absolute path without searching PATH. If it fails, server_ is -1 and
    // mounted_ stays false.
    if (posix_spawn(&server_, kPython, nullptr, nullptr, argv.data(), environ) != 0) {
        server_ = -1;
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!IsMountPoint(mountpoint_) && std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // A server that quits before the mount appears is reaped here. Setting server_ to -1 keeps
        // the destructor from waiting on it.
        if (waitpid(server_, &status, WNOHANG) == server_) {
            server_ = -1;  // it gave up
            return;
        }
        std::this_thread::sleep_for(20ms);
    }
    // Checked again after the loop, because the deadline may have ended it; Mounted() reports this
    // value.
    mounted_ = IsMountPoint(mountpoint_);
}

FailingMediaMount::~FailingMediaMount() {
    if (mounted_) {
        // A normal unmount should let the server end on its own.
        RunProgram({"fusermount3", "-u", "-q", mountpoint_.string()});
    }
    // The server gets 10 seconds to exit, then SIGTERM and another 10 seconds.
    if (server_ > 0 && !AwaitExit(server_, 10s)) {
        kill(server_, SIGTERM);
        AwaitExit(server_, 10s);
    }
    // If the mount is still there, a lazy unmount (-z) detaches it even while it is busy.
    if (IsMountPoint(mountpoint_)) {
        RunProgram({"fusermount3", "-u", "-z", "-q", mountpoint_.string()});
    }
}

}  // namespace tarnwick::test
