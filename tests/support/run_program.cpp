#include "tests/support/run_program.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <thread>

extern char** environ;

namespace tarnwick::test {
namespace {

std::string ReadAll(int fd) {
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0) {
            return text;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
}

// The environment a program starts with: the test's own, but that a program traced by strace (a
// test holding the tool in a system call, or injecting its failure) checks no leaks at its end:
// LeakSanitizer cannot stop the threads of a process that a tracer holds, and would end the
// sanitized tool before it flushed its output.
std::vector<std::string> EnvironmentFor(const std::vector<std::string>& arguments) {
    std::vector<std::string> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        environment.emplace_back(*variable);
    }
    if (arguments.front() != "strace") {
        return environment;
    }
    const std::string options = "ASAN_OPTIONS=";
    for (std::string& variable : environment) {
        if (variable.rfind(options, 0) == 0) {
            variable += ":detect_leaks=0";
            return environment;
        }
    }
    environment.push_back(options + "detect_leaks=0");
    return environment;
}

// A pipe from the program to the test: the program writes into it as one of its descriptors,
// the test reads it to the end. It closes what it still holds when it goes.
class OutputPipe {
  public:
    OutputPipe() {
        if (pipe(ends_) != 0) {
            ends_[0] = ends_[1] = -1;
        }
    }
    ~OutputPipe() {
        CloseWriteEnd();
        if (ends_[0] >= 0) {
            close(ends_[0]);
        }
    }
    OutputPipe(const OutputPipe&) = delete;
    OutputPipe& operator=(const OutputPipe&) = delete;

    bool IsOpen() const { return ends_[0] >= 0; }
    void GiveTo(posix_spawn_file_actions_t* actions, int descriptor) const {
        posix_spawn_file_actions_adddup2(actions, ends_[1], descriptor);
        posix_spawn_file_actions_addclose(actions, ends_[0]);
    }
    // The test's copy of the writing end goes, so that reading ends when the program's does.
    void CloseWriteEnd() {
        if (ends_[1] >= 0) {
            close(ends_[1]);
            ends_[1] = -1;
        }
    }
    std::string ReadToTheEnd() const { return ReadAll(ends_[0]); }

  private:
    int ends_[2];
};

}  // namespace

ProgramResult RunProgram(const std::vector<std::string>& arguments) {
    return RunProgram(arguments, [](pid_t) {});
}

ProgramResult RunProgramKeepingErrors(const std::vector<std::string>& arguments) {
    return RunProgram(
        arguments, [](pid_t) {}, ErrorOutput::Kept);
}

ProgramResult RunProgram(const std::vector<std::string>& arguments,
                         const std::function<void(pid_t)>& whileRunning, ErrorOutput errorOutput,
                         const std::string& input) {
    ProgramResult result;
    OutputPipe output;
    std::optional<OutputPipe> errors;
    if (errorOutput == ErrorOutput::Kept) {
        errors.emplace();
    }
    if (arguments.empty() || !output.IsOpen() || (errors && !errors->IsOpen())) {
        return result;
    }
    std::vector<char*> argv;
    for (const auto& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    output.GiveTo(&actions, STDOUT_FILENO);
    if (errors) {
        errors->GiveTo(&actions, STDERR_FILENO);
    }
    if (!input.empty()) {
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input.c_str(), O_RDONLY, 0);
    }
    // The program starts as from a terminal, whatever the test runner ignores or blocks: the
    // signals by which a user stops it take their default action.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        sigaddset(&stopSignals, signal);
    }
    sigset_t noneBlocked;
    sigemptyset(&noneBlocked);
    posix_spawnattr_setsigdefault(&attributes, &stopSignals);
    posix_spawnattr_setsigmask(&attributes, &noneBlocked);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t child = 0;
    std::vector<std::string> environment = EnvironmentFor(arguments);
    std::vector<char*> envp;
    for (std::string& variable : environment) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);
    const int spawned =
        posix_spawnp(&child, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    output.CloseWriteEnd();
    if (errors) {
        errors->CloseWriteEnd();
    }
    if (spawned != 0) {
        return result;
    }
    std::thread meanwhile(whileRunning, child);
    // Both pipes are drained at once: a program that fills one never waits for the other.
    std::thread errorReader([&] {
        if (errors) {
            result.errors = errors->ReadToTheEnd();
        }
    });
    result.output = output.ReadToTheEnd();
    errorReader.join();
    meanwhile.join();
    int status = 0;
    if (waitpid(child, &status, 0) == child) {
        if (WIFEXITED(status)) {
            result.exitCode = WEXITSTATUS(status);
        } else if (WIFSIGNALED(status)) {
            result.signal = WTERMSIG(status);
        }
    }
    return result;
}

}  // namespace tarnwick::test
