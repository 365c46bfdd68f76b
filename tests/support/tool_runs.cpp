#include "tests/support/tool_runs.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/file_snapshot.h"
#include "tests/support/temp_files.h"

namespace tarnwick::test {

namespace fs = std::filesystem;

std::vector<Frame> GenerateDamagedMovie(const fs::path& movie,
                                        const std::vector<std::string>& options) {
    const fs::path manifest = movie.string() + ".frames";
    std::vector<std::string> command = {TARNWICK_GENERATOR, movie.string(), "--manifest",
                                        manifest.string()};
    command.insert(command.end(), options.begin(), options.end());
    EXPECT_EQ(RunProgram(command).exitCode, 0);
    std::vector<Frame> frames;
    std::ifstream in(manifest);
    for (Frame f{}; in >> f.start >> f.end;) {
        frames.push_back(f);
    }
    fs::remove(manifest);
    return frames;
}

namespace {

ProgramResult RunToolWhile(const fs::path& folder, std::vector<std::string> arguments,
                           const std::vector<std::string>& launcher,
                           const std::function<void(pid_t)>& whileRunning) {
    const fs::path source =
        arguments.size() >= 4 ? folder / PathFromUtf8(arguments[3]) : fs::path();
    const FileSnapshot before = TakeSnapshot(source);

    const fs::path previousFolder = fs::current_path();
    fs::current_path(folder);
    arguments.insert(arguments.begin(), TARNWICK_TOOL);
    arguments.insert(arguments.begin(), launcher.begin(), launcher.end());
    const ProgramResult result = RunProgram(arguments, whileRunning);
    fs::current_path(previousFolder);

    const FileSnapshot after = TakeSnapshot(source);
    EXPECT_TRUE(before == after) << "the tool changed its source " << source
                                 << "\nbefore: " << before.Describe()
                                 << "\nafter:  " << after.Describe();
    return result;
}

// The process that strace reports entering fsync in its log ("<pid> fsync(4"), once it has.
pid_t ProcessInFsync(const fs::path& log) {
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        pid_t process = 0;
        std::string call;
        if (words >> process >> call && call.starts_with("fsync(")) {
            return process;
        }
    }
    return 0;
}

}  // namespace

ProgramResult RunTool(const fs::path& folder, std::vector<std::string> arguments,
                      const std::vector<std::string>& launcher) {
    return RunToolWhile(folder, std::move(arguments), launcher, [](pid_t) {});
}

ProgramResult RunToolStoppedWhileStoring(const fs::path& folder, std::vector<std::string> arguments,
                                         int signal) {
    const TempDir traces;
    const fs::path log = traces / "strace.log";
    const std::vector<std::string> strace = {
        "strace",      "-f",          "-qq",
        "-e",          "signal=none", "-e",
        "trace=fsync", "-e",          "inject=fsync:delay_enter=3000000",
        "-o",          log.string()};
    bool signalled = false;
    const ProgramResult result =
        RunToolWhile(folder, std::move(arguments), strace, [&](pid_t launcher) {
            // Until the tool stores or strace ends without it (a minute at most).
            for (int wait = 0; wait < 6000; ++wait) {
                if (const pid_t tool = ProcessInFsync(log); tool != 0) {
                    signalled = kill(tool, signal) == 0;
                    return;
                }
                siginfo_t ended{};
                if (waitid(P_PID, static_cast<id_t>(launcher), &ended,
                           WEXITED | WNOHANG | WNOWAIT) != 0 ||
                    ended.si_pid != 0) {
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
    EXPECT_TRUE(signalled) << "the tool was not caught storing its movie:\n" << result.output;
    return result;
}

}  // namespace tarnwick::test
