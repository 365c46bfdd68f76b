// Runs of the built tool and of the damaged-movie generator. Every run of the tool checks that it
// left its source exactly as it was: the source is the tool's one input and often the user's only
// copy.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/run_program.h"

namespace tarnwick::test {

struct Frame {
    std::uint64_t start;
    std::uint64_t end;
    // Frames left out just before it, whose time it holds as well as its own.
    std::int64_t held = 0;
};

// The arguments without --self-contained and -s: the same run for a reference movie.
std::vector<std::string> WithoutSelfContainedOption(const std::vector<std::string>& arguments);

// Writes a damaged movie with make_damaged_movie and returns its frames in file order.
std::vector<Frame> GenerateDamagedMovie(const std::filesystem::path& movie,
                                        const std::vector<std::string>& options = {});

// A damaged movie with sound, as make_damaged_movie wrote it.
struct TakeWithSound {
    std::vector<Frame> frames;        // in file order
    std::vector<Frame> soundChunks;   // in file order
    std::vector<std::uint8_t> sound;  // every chunk's bytes, in order: the sound put in
    // Each track's sound put in, in track order, the first as sound holds it: several where the
    // take has several tracks (--sound-tracks).
    std::vector<std::vector<std::uint8_t>> tracks;
};

// Writes a damaged movie with make_damaged_movie, whose options give the sound (--sound ...).
TakeWithSound GenerateDamagedMovieWithSound(const std::filesystem::path& movie,
                                            const std::vector<std::string>& options);

// Runs make_damaged_movie from folder with the given arguments, as a user would.
ProgramResult RunGenerator(const std::filesystem::path& folder,
                           const std::vector<std::string>& arguments);

// Runs the tool from folder with the given arguments, started through launcher (a command that
// runs the rest of its command line, e.g. one that changes the user) when one is given. Reports a
// test failure when the source (the fourth argument that is no option, taken from folder) differs
// afterwards in kind, link, size, modification time or bytes.
ProgramResult RunTool(const std::filesystem::path& folder, std::vector<std::string> arguments,
                      const std::vector<std::string>& launcher = {});

// As RunTool, with the file input as the tool's standard input, which the source argument names
// (/proc/self/fd/0): input is checked as the source.
ProgramResult RunToolReadingInput(const std::filesystem::path& folder,
                                  std::vector<std::string> arguments,
                                  const std::filesystem::path& input,
                                  const std::vector<std::string>& launcher = {});

// Stores a movie of this tool's at movie, as an earlier run leaves one (its source, a small
// damaged movie, is gone again), and returns its bytes.
std::vector<std::uint8_t> StoreOldMovie(const std::filesystem::path& movie);

// As RunTool, keeping what the tool writes to standard error in the result.
ProgramResult RunToolKeepingErrors(const std::filesystem::path& folder,
                                   std::vector<std::string> arguments);

// As RunTool, for a source that the tool reads through a file system serving the file stored at
// storedSource, whose reads may fail (a failing medium): the source is checked where it is
// stored, since reading it through that file system fails where the tool's reads fail.
ProgramResult RunToolOnServedSource(const std::filesystem::path& folder,
                                    std::vector<std::string> arguments,
                                    const std::filesystem::path& storedSource);

// Runs the tool as RunTool does under strace (the command, which writes its log to log), and
// sends signal to the tool once the log shows it entering the call named for the nth time,
// counted from 1. The result's signal is the one that ended the tool, as strace passes it on; a
// test failure is reported when the tool never entered it.
ProgramResult RunToolSignalledInCall(const std::filesystem::path& folder,
                                     std::vector<std::string> arguments,
                                     const std::vector<std::string>& strace,
                                     const std::filesystem::path& log, const std::string& call,
                                     int nth, int signal);

// Runs the tool as RunTool does under strace, which holds each of the calls heldCalls names
// (comma-separated, "rename,renameat2") for so many microseconds, and sends signal to the tool
// once it has entered the call named call for the nth time (from 1). The result's signal is the
// one that ended the tool; a test failure is reported when the tool never entered it.
ProgramResult RunToolStoppedInCall(const std::filesystem::path& folder,
                                   std::vector<std::string> arguments, const std::string& heldCalls,
                                   int heldMicroseconds, const std::string& call, int nth,
                                   int signal);

// Runs the tool as RunTool does, but stops it while it stores its movie: strace holds each fsync
// (the store's last step before the movie takes its path) for seconds, and the tool gets the
// signal once it has entered the fsync numbered fsync (from 1). The result's signal is the one
// that ended the tool, as strace passes it on; a test failure is reported when the tool never
// entered it.
ProgramResult RunToolStoppedWhileStoring(const std::filesystem::path& folder,
                                         std::vector<std::string> arguments, int signal,
                                         int fsync = 1);

// What a test does while the tool is held in a read of its source.
struct DuringRead {
    int read;  // which read of the source (read or pread64), counted from 1
    std::function<void(pid_t tool)> act;  // signals the tool, or changes its source
    // The source is then checked against what it is after act, not before the run.
    bool changesSource = false;
};

// Runs the tool as RunTool does, but strace holds its reads of its source (the path it names
// when the run starts) for half a second each, up to the last read an action names, and each
// action runs once the tool has entered its read.
// The result's signal is the one that ended the tool, as strace passes it on; a test failure is
// reported when the tool never entered a read an action names.
ProgramResult RunToolHeldInReads(const std::filesystem::path& folder,
                                 std::vector<std::string> arguments,
                                 const std::vector<DuringRead>& actions);

// The tests whose tool runs go through strace: each is skipped, saying why, where strace cannot
// trace, and change the system calls of, the tool here.
class StraceTest : public testing::Test {
  protected:
    void SetUp() override;
};

}  // namespace tarnwick::test
