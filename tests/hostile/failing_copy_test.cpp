// A self-contained movie's copy reads the card again: strace makes the first read of that copy
// fail once (and the kernel's own copy between the files fail, so that the tool's reads do the
// copying), as a failing card fails a read it gave well a moment before. The copy tries again,
// in pieces, as the scan does: every frame the scan read is in the movie.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/repair_expectations.h"
#include "tests/support/temp_files.h"
#include "tests/support/tool_runs.h"

namespace {

namespace fs = std::filesystem;
using namespace tarnwick::test;

const std::vector<std::string> kArguments = {"-s", "2048", "1152", "25000", "take.mov"};

// strace over the source's reads, every kernel copy from it failing, and more.
std::vector<std::string> Strace(const fs::path& source, const fs::path& log,
                                const std::vector<std::string>& more) {
    std::vector<std::string> command = {"strace",
                                        "-f",
                                        "-qq",
                                        "-o",
                                        log.string(),
                                        "-P",
                                        fs::absolute(source).string(),
                                        "-e",
                                        "trace=pread64,copy_file_range",
                                        "-e",
                                        "inject=copy_file_range:error=EIO"};
    command.insert(command.end(), more.begin(), more.end());
    return command;
}

// The number, among the source's reads in the log, of the first read through another descriptor
// than the scan's: the copy's first; 0 when there is none.
int FirstCopyRead(const fs::path& log) {
    std::ifstream in(log);
    std::string line;
    std::string scanDescriptor;
    int reads = 0;
    while (std::getline(in, line)) {
        const std::size_t call = line.find("pread64(");
        if (call == std::string::npos) {
            continue;
        }
        ++reads;
        const std::string descriptor = line.substr(call + 8, line.find(',', call) - call - 8);
        if (scanDescriptor.empty()) {
            scanDescriptor = descriptor;
        } else if (descriptor != scanDescriptor) {
            return reads;
        }
    }
    return 0;
}

class FailingCopy : public StraceTest {};

TEST_F(FailingCopy, AReadOfTheCopyThatFailsOnceCostsNoFrame) {
    TempDir dir;
    const std::vector<Frame> frames = GenerateDamagedMovie(
        dir / "take.mov", {"--frames", "4", "--frame-bytes", "100000", "--junk-bytes", "0"});
    const TempDir logs;
    ASSERT_EQ(
        RunTool(dir.path(), kArguments, Strace(dir / "take.mov", logs / "dry.log", {})).exitCode,
        0);
    const int copyRead = FirstCopyRead(logs / "dry.log");
    ASSERT_GT(copyRead, 0) << "the copy read nothing of the source";
    fs::remove(dir / "take-new.mov");

    const ProgramResult run =
        RunTool(dir.path(), kArguments,
                Strace(dir / "take.mov", logs / "run.log",
                       {"-e", "inject=pread64:error=EIO:when=" + std::to_string(copyRead)}));
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output, Opening("take.mov", "take-new.mov", 2048, 1152, 25.0, true) +
                              ProgressLines(frames, fs::file_size(dir / "take.mov")) +
                              Report(frames.size()));
    ExpectSelfContainedMovieOfFrames(dir / "take-new.mov", dir / "take.mov", frames, 1920, 1080,
                                     "1/25", 1);
}

}  // namespace
