/*
 * Builds and runs command lines for the damaged-movie generator and the tool, each from a given
 * folder. Every tool run goes through RunCheckingSource, which snapshots the source that SourceOf
 * picks from the arguments before and after the run and reports a test failure when they differ.
 * The strace runs put an strace command in front of the tool; AwaitCall, called from the
 * whileRunning callback, polls strace's log through ProcessInCall until the tool enters a named
 * call, and the callback then signals the tool or runs a test's action while strace holds the
 * call. The generator helpers read back the frame and sound-chunk extents it lists in manifest
 * files.
 */
#include "tests/support/tool_runs.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>
#include <utility>

#include "tests/support/file_snapshot.h"
#include "tests/support/temp_files.h"

namespace tarnwick::test {

namespace fs = std::filesystem;

namespace {

// The extents a generator's manifest lists, one "start end" a line; the list is removed.
std::vector<Frame> TakeExtents(const fs::path& manifest) {
    std::vector<Frame> extents;
    std::ifstream in(manifest);
    // Reading stops at the first pair that fails to parse, so a missing manifest gives an empty
    // list; held stays 0 in every extent.
    for (Frame f{}; in >> f.start >> f.end;) {
        extents.push_back(f);
    }
    in.close();
    // The manifest is removed so that the movie's folder holds nothing beside what the test made.
    fs::remove(manifest);
    return extents;
}

}  // namespace

std::vector<Frame> GenerateDamagedMovie(const fs::path& movie,
                                        const std::vector<std::string>& options) {
    // For take.mov the manifest is take.mov.frames, beside the movie.
    const fs::path manifest = movie.string() + ".frames";
    std::vector<std::string> command = {TARNWICK_GENERATOR, movie.string(), "--manifest",
                                        manifest.string()};
    command.insert(command.end(), options.begin(), options.end());
    // A failed run is recorded but does not stop the test; the extents are still read, possibly
    // none.
    EXPECT_EQ(RunProgram(command).exitCode, 0);
    return TakeExtents(manifest);
}

TakeWithSound GenerateDamagedMovieWithSound(const fs::path& movie,
                                            const std::vector<std::string>& options) {
    // The sound lists live in a folder of their own, removed when this returns, after they have
    // been read.
    const TempDir lists;
    const fs::path chunks = lists / "chunks";
    const fs::path sound = lists / "sound";
    std::vector<std::string> withLists = options;
    withLists.insert(withLists.end(),
                     {"--sound-manifest", chunks.string(), "--sound-file", sound.string()});
    TakeWithSound take;
    take.frames = GenerateDamagedMovie(movie, withLists);
    take.soundChunks = TakeExtents(chunks);
    take.sound = ReadFileBytes(sound);
    take.tracks.push_back(take.sound);
    // The first track is the file sound itself; further tracks are sound.2, sound.3 and so on,
    // read until the first number with no file, so three tracks read sound, sound.2 and sound.3.
    for (int track = 2; fs::exists(sound.string() + "." + std::to_string(track)); ++track) {
        take.tracks.push_back(ReadFileBytes(sound.string() + "." + std::to_string(track)));
    }
    return take;
}

namespace {

// Runs a command from folder and comes back; whileRunning runs meanwhile with its process id.
ProgramResult RunIn(
    const fs::path& folder, const std::vector<std::string>& command,
    const std::function<void(pid_t)>& whileRunning = [](pid_t) {},
    ErrorOutput errorOutput = ErrorOutput::PassedThrough, const fs::path& input = {}) {
    const fs::path previousFolder = fs::current_path();
    // The current folder is the whole process's, so relative paths in the command, and the input
    // path, resolve from folder until it is restored.
    fs::current_path(folder);
    // An empty input path becomes an empty string, leaving the program the caller's standard
    // input.
    const ProgramResult result = RunProgram(command, whileRunning, errorOutput, input.string());
    fs::current_path(previousFolder);
    return result;
}

// whileRunning may change the source itself: it then takes a new snapshot of it, to be checked
// against what the tool left.
ProgramResult RunCheckingSource(
    const fs::path& folder, std::vector<std::string> arguments,
    const std::vector<std::string>& launcher, const fs::path& source,
    const std::function<void(pid_t, FileSnapshot&)>& whileRunning = [](pid_t, FileSnapshot&) {},
    ErrorOutput errorOutput = ErrorOutput::PassedThrough, const fs::path& input = {}) {
    // Taken before the tool starts; whileRunning may replace it through the reference it gets.
    FileSnapshot before = TakeSnapshot(source);
    arguments.insert(arguments.begin(), TARNWICK_TOOL);
    // Both inserts go to the front, so the tool lands after the launcher: {"strace", "-f"} gives
    // strace -f, the tool, then the arguments.
    arguments.insert(arguments.begin(), launcher.begin(), launcher.end());
    const ProgramResult result = RunIn(
        folder, arguments, [&](pid_t launcherProcess) { whileRunning(launcherProcess, before); },
        errorOutput, input);

    // Taken only after RunIn returns, when the program has ended.
    const FileSnapshot after = TakeSnapshot(source);
    EXPECT_TRUE(before == after) << "the tool changed its source " << source
                                 << "\nbefore: " << before.Describe()
                                 << "\nafter:  " << after.Describe();
    return result;
}

// Whether the tool takes an argument for an option: before "--", "-" and a letter, or "--" and
// more.
bool LooksLikeAnOption(const std::string& argument) {
    // "-" alone and "-5" count as plain arguments, so negative numbers are never taken for
    // options.
    return argument.size() > 1 && argument[0] == '-' &&
           (argument[1] == '-' || std::isalpha(static_cast<unsigned char>(argument[1])));
}

// The tool's options that take the next argument as their value.
bool TakesAValue(const std::string& option) {
    // Only --sound takes a value here; every other option stands alone.
    return option == "--sound";
}

// The source a tool run names: its fourth argument that is neither an option nor an option's
// value, from folder.
fs::path SourceOf(const fs::path& folder, const std::vector<std::string>& arguments) {
    // Everything after "--" is a plain argument, even when it starts with '-'.
    const auto endOfOptions = std::find(arguments.begin(), arguments.end(), "--");
    std::vector<std::string> given;
    for (auto argument = arguments.begin(); argument != endOfOptions; ++argument) {
        if (!LooksLikeAnOption(*argument)) {
            given.push_back(*argument);
        } else if (TakesAValue(*argument) && argument + 1 != endOfOptions) {
            ++argument;
        }
    }
    if (endOfOptions != arguments.end()) {
        given.insert(given.end(), endOfOptions + 1, arguments.end());
    }
    // The fourth plain argument sits at index 3: for {"2048", "1152", "25000", "old.mov", out} it
    // is old.mov; fewer than four give an empty path, and an absolute one replaces folder.
    return given.size() >= 4 ? folder / PathFromUtf8(given[3]) : fs::path();
}

// The process that strace reports entering one of calls in its log ("<pid> fsync(4") for the
// nth time, counted from 1, once it has.
pid_t ProcessInCall(const fs::path& log, const std::vector<std::string>& calls, int nth) {
    // The log is reread from its start on every call, so nth always counts from the first logged
    // call.
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        pid_t process = 0;
        std::string entered;
        // Lines that do not start with a process id and a word are passed over.
        if (!(words >> process >> entered)) {
            continue;
        }
        const bool named = std::any_of(calls.begin(), calls.end(), [&](const std::string& call) {
            // The "(" keeps "read" from matching "readlink(".
            return entered.starts_with(call + "(");
        });
        // Only named calls count down nth, so nth 3 returns the process of the third matching
        // line.
        if (named && --nth == 0) {
            return process;
        }
    }
    return 0;
}

// Waits until the traced tool has entered the call for the nth time and gives its process, or 0
// when strace (the launcher) ends first, or after a minute.
pid_t AwaitCall(const fs::path& log, const std::vector<std::string>& calls, int nth,
                pid_t launcher) {
    // 6000 rounds of 10 ms give about a minute.
    for (int wait = 0; wait < 6000; ++wait) {
        // The log is checked before strace's end, so a call logged just before strace ended is
        // still found.
        if (const pid_t tool = ProcessInCall(log, calls, nth); tool != 0) {
            return tool;
        }
        siginfo_t ended{};
        // WNOWAIT leaves the ended launcher unreaped for RunProgram to wait for, and WNOHANG
        // returns at once; ended starts zeroed because si_pid stays 0 only while the launcher
        // still runs, and an error also ends the wait.
        if (waitid(P_PID, static_cast<id_t>(launcher), &ended, WEXITED | WNOHANG | WNOWAIT) != 0 ||
            ended.si_pid != 0) {
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}

}  // namespace

ProgramResult RunGenerator(const fs::path& folder, const std::vector<std::string>& arguments) {
    std::vector<std::string> command = {TARNWICK_GENERATOR};
    command.insert(command.end(), arguments.begin(), arguments.end());
    // Generator runs are not checked against any source.
    return RunIn(folder, command);
}

std::vector<std::string> WithoutSelfContainedOption(const std::vector<std::string>& arguments) {
    std::vector<std::string> plain;
    // Every occurrence of either spelling is dropped.
    std::copy_if(arguments.begin(), arguments.end(), std::back_inserter(plain),
                 [](const std::string& a) { return a != "--self-contained" && a != "-s"; });
    return plain;
}

ProgramResult RunTool(const fs::path& folder, std::vector<std::string> arguments,
                      const std::vector<std::string>& launcher) {
    // The source is found before the arguments are moved on, and from the arguments alone, without
    // launcher or tool.
    const fs::path source = SourceOf(folder, arguments);
    return RunCheckingSource(folder, std::move(arguments), launcher, source);
}

ProgramResult RunToolKeepingErrors(const fs::path& folder, std::vector<std::string> arguments) {
    const fs::path source = SourceOf(folder, arguments);
    return RunCheckingSource(
        folder, std::move(arguments), {}, source, [](pid_t, FileSnapshot&) {}, ErrorOutput::Kept);
}

ProgramResult RunToolReadingInput(const fs::path& folder, std::vector<std::string> arguments,
                                  const fs::path& input, const std::vector<std::string>& launcher) {
    // The input file is both the tool's standard input and the source checked.
    return RunCheckingSource(
        folder, std::move(arguments), launcher, input, [](pid_t, FileSnapshot&) {},
        ErrorOutput::PassedThrough, input);
}

std::vector<std::uint8_t> StoreOldMovie(const fs::path& movie) {
    const TempDir sourceFolder;
    // The small damaged movie, and the folder holding it, go away when this returns, leaving only
    // the stored movie.
    GenerateDamagedMovie(sourceFolder / "old.mov", {"--frames", "2"});
    const ProgramResult run =
        RunTool(sourceFolder.path(), {"2048", "1152", "25000", "old.mov", movie.string()});
    // Only expected, so ReadFileBytes still runs and throws when no movie was made.
    EXPECT_EQ(run.exitCode, 0) << "the old movie could not be made:\n" << run.output;
    return ReadFileBytes(movie);
}

ProgramResult RunToolOnServedSource(const fs::path& folder, std::vector<std::string> arguments,
                                    const fs::path& storedSource) {
    // The stored file is checked, not the path the arguments name.
    return RunCheckingSource(folder, std::move(arguments), {}, storedSource);
}

ProgramResult RunToolSignalledInCall(const fs::path& folder, std::vector<std::string> arguments,
                                     const std::vector<std::string>& strace, const fs::path& log,
                                     const std::string& call, int nth, int signal) {
    bool signalled = false;
    // arguments is copied, not moved, because SourceOf reads it in the same call and the order in
    // which arguments are evaluated is unspecified.
    const ProgramResult result = RunCheckingSource(
        folder, arguments, strace, SourceOf(folder, arguments), [&](pid_t launcher, FileSnapshot&) {
            // Until the tool enters the call or strace ends without it.
            if (const pid_t tool = AwaitCall(log, {call}, nth, launcher); tool != 0) {
                // The signal goes to the tool's process found in the log, not to strace; signalled
                // holds only when kill succeeded.
                signalled = kill(tool, signal) == 0;
            }
        });
    EXPECT_TRUE(signalled) << "the tool was not caught in " << call << " number " << nth << ":\n"
                           << result.output;
    return result;
}

ProgramResult RunToolStoppedInCall(const fs::path& folder, std::vector<std::string> arguments,
                                   const std::string& heldCalls, int heldMicroseconds,
                                   const std::string& call, int nth, int signal) {
    const TempDir traces;
    const fs::path log = traces / "strace.log";
    // -f follows the tool's children, signal=none keeps signal lines out of the log, trace= limits
    // the log to the held calls, and inject with delay_enter holds each before it runs, leaving
    // time to signal the tool inside it.
    const std::vector<std::string> strace = {
        "strace",
        "-f",
        "-qq",
        "-e",
        "signal=none",
        "-e",
        "trace=" + heldCalls,
        "-e",
        "inject=" + heldCalls + ":delay_enter=" + std::to_string(heldMicroseconds),
        "-o",
        log.string()};
    return RunToolSignalledInCall(folder, std::move(arguments), strace, log, call, nth, signal);
}

ProgramResult RunToolStoppedWhileStoring(const fs::path& folder, std::vector<std::string> arguments,
                                         int signal, int fsync) {
    // Each fsync is held for 3000000 microseconds, three seconds.
    return RunToolStoppedInCall(folder, std::move(arguments), "fsync", 3000000, "fsync", fsync,
                                signal);
}

ProgramResult RunToolHeldInReads(const fs::path& folder, std::vector<std::string> arguments,
                                 const std::vector<DuringRead>& actions) {
    const TempDir traces;
    const fs::path log = traces / "strace.log";
    const fs::path source = SourceOf(folder, arguments);
    // At least 1, so that with no actions the range is still 1..1; reads {2, 5} give when=1..5.
    int lastRead = 1;
    for (const DuringRead& action : actions) {
        lastRead = std::max(lastRead, action.read);
    }
    // -P traces, and so holds, only the calls on the source's path; the reads after the last one
    // named go on at full speed.
    const std::vector<std::string> strace = {
        "strace",
        "-f",
        "-qq",
        "-e",
        "signal=none",
        "-P",
        fs::absolute(source).string(),
        "-e",
        "trace=read,pread64",
        "-e",
        "inject=read,pread64:delay_enter=500000:when=1.." + std::to_string(lastRead),
        "-o",
        log.string()};
    // Counts the actions run; one left undone fails the check after the run.
    std::size_t done = 0;
    const ProgramResult result = RunCheckingSource(
        folder, arguments, strace, source, [&](pid_t launcher, FileSnapshot& before) {
            for (const DuringRead& action : actions) {
                // Actions are awaited in the order given, read and pread64 counted together, so an
                // action naming an earlier read than the one before it finds that read already
                // logged.
                const pid_t tool = AwaitCall(log, {"read", "pread64"}, action.read, launcher);
                if (tool == 0) {
                    // The first read not reached ends the callback, and the actions after it are
                    // not run.
                    return;
                }
                action.act(tool);
                if (action.changesSource) {
                    // The after snapshot is then compared with the source as act left it.
                    before = TakeSnapshot(source);
                }
                ++done;
            }
        });
    EXPECT_EQ(done, actions.size()) << "the tool was not caught in the reads named:\n"
                                    << result.output;
    return result;
}

void StraceTest::SetUp() {
    // strace exits nonzero here when it is missing or may not trace or inject; injecting into a
    // call that true may never make does no harm.
    if (RunProgram({"strace", "-o", "/dev/null", "-e", "inject=getpid:error=EIO", "true"})
            .exitCode != 0) {
        GTEST_SKIP() << "strace (Debian package strace) is missing or may not trace here";
    }
}

}  // namespace tarnwick::test
