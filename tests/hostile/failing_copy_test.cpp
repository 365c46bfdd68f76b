// A self-contained movie's copy takes what the scan's reader still holds and reads the card again
// only for the rest: a take of small frames is read once, whatever the movie. Frames larger than
// the reader's blocks are read again; strace makes reads of that copy fail (and any copy inside
// the kernel too), as a failing card fails a read it gave well a moment before. The copy tries
// again, in pieces, under the scan's read policy: every frame the scan read is in the movie. A
// card that fails every other read, and slowly, makes that a long copy: the user's stop is heard
// between its pieces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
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

// A read of the source in strace's log: the descriptor it went through and its offset.
struct LoggedRead {
    std::string descriptor;
    std::uint64_t offset;
};

std::vector<LoggedRead> SourceReads(const fs::path& log) {
    std::ifstream in(log);
    std::vector<LoggedRead> reads;
    for (std::string line; std::getline(in, line);) {
        const std::size_t call = line.find("pread64(");
        if (call == std::string::npos) {
            continue;
        }
        const std::size_t arguments = call + 8;
        const std::size_t offsetEnd = line.rfind(") = ");
        const std::size_t offsetStart = line.rfind(", ", offsetEnd) + 2;
        reads.push_back({line.substr(arguments, line.find(',', arguments) - arguments),
                         std::stoull(line.substr(offsetStart, offsetEnd - offsetStart))});
    }
    return reads;
}

// The number, among the source's reads in the log, of the last read at offset that goes back
// over bytes read before: a read of the copy (the scan reads forward); 0 when there is none.
int CopyRead(const fs::path& log, std::uint64_t offset) {
    const std::vector<LoggedRead> reads = SourceReads(log);
    int found = 0;
    std::uint64_t furthest = 0;
    for (std::size_t i = 0; i < reads.size(); ++i) {
        if (reads[i].offset == offset && offset < furthest) {
            found = static_cast<int>(i + 1);
        }
        furthest = std::max(furthest, reads[i].offset + 1);
    }
    return found;
}

// The source's reads of a run, as strace saw them.
std::vector<LoggedRead> ReadsOfRun(const fs::path& folder, const fs::path& log,
                                   std::vector<std::string> arguments) {
    const ProgramResult run = RunTool(folder, arguments, Strace(folder / "take.mov", log, {}));
    EXPECT_EQ(run.exitCode, 0) << run.output;
    return SourceReads(log);
}

class FailingCopy : public StraceTest {
  protected:
    // A take of four frames of 3 MB, more than the reader's blocks hold, rescued once under strace
    // to learn which of the source's reads the copy makes (dry.log); the movie made is removed
    // again.
    void SetUp() override {
        StraceTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        frames_ = GenerateDamagedMovie(
            dir_ / "take.mov", {"--frames", "4", "--frame-bytes", "3000000", "--junk-bytes", "0"});
        ASSERT_EQ(
            RunTool(dir_.path(), kArguments, Strace(dir_ / "take.mov", DryLog(), {})).exitCode, 0);
        fs::remove(dir_ / "take-new.mov");
    }
    fs::path DryLog() const { return logs_ / "dry.log"; }

    TempDir dir_;
    TempDir logs_;
    std::vector<Frame> frames_;
};

TEST_F(FailingCopy, AReadOfTheCopyThatFailsOnceCostsNoFrame) {
    const int copyRead = CopyRead(DryLog(), frames_[0].start);
    ASSERT_GT(copyRead, 0) << "the copy did not read the first frame";

    const ProgramResult run =
        RunTool(dir_.path(), kArguments,
                Strace(dir_ / "take.mov", logs_ / "run.log",
                       {"-e", "inject=pread64:error=EIO:when=" + std::to_string(copyRead)}));
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output, Opening("take.mov", "take-new.mov", 2048, 1152, 25.0, true) +
                              ProgressLines(frames_, fs::file_size(dir_ / "take.mov")) +
                              Report(frames_.size()));
    ExpectSelfContainedMovieOfFrames(dir_ / "take-new.mov", dir_ / "take.mov", frames_, 1920, 1080,
                                     "1/25", 1);
}

// From the copy of the second frame on, every other read fails after a tenth of a second, the
// piece read again after each: the copy of what the blocks no longer hold of it takes hundreds of
// slow reads. SIGINT comes in the first of them; the piece is read again, and the copy ends there.
// An earlier build went on with the copy to its end.
TEST_F(FailingCopy, AStopIsHeardBetweenThePiecesOfACopyThatIsTriedAgain) {
    const int copyRead = CopyRead(DryLog(), frames_[1].start);
    ASSERT_GT(copyRead, 0) << "the copy did not read the second frame";

    const fs::path log = logs_ / "run.log";
    const int signalled = copyRead + 2;  // the first piece that fails
    const ProgramResult run =
        RunToolSignalledInCall(dir_.path(), kArguments,
                               Strace(dir_ / "take.mov", log,
                                      {"-e", "inject=pread64:error=EIO:delay_enter=100000:when=" +
                                                 std::to_string(copyRead) + "+2"}),
                               log, "pread64", signalled, SIGINT);
    EXPECT_EQ(run.exitCode, 130) << run.output;
    EXPECT_LE(SourceReads(log).size(), static_cast<std::size_t>(signalled) + 1)
        << "the copy read on after the stop";
    const std::vector<Frame> placed = {frames_[0]};
    EXPECT_EQ(run.output, Opening("take.mov", "take-new.mov", 2048, 1152, 25.0, true) +
                              ProgressLines(placed, fs::file_size(dir_ / "take.mov")) +
                              Line("ERROR:  Stopped at file position %" PRIu64 " by SIGINT\n",
                                   frames_[1].start) +
                              Report(placed.size()));
    ExpectSelfContainedMovieOfFrames(dir_ / "take-new.mov", dir_ / "take.mov", placed, 1920, 1080,
                                     "1/25", 1);
}

// A take whose frames the reader's blocks still hold when each is found: the self-contained movie
// reads the source exactly as the reference movie does, not once more.
TEST_F(StraceTest, FramesTheReaderStillHoldsAreNotReadAgain) {
    if (IsSkipped()) {
        return;
    }
    TempDir dir;
    TempDir logs;
    GenerateDamagedMovie(dir / "take.mov",
                         {"--frames", "12", "--frame-bytes", "100000", "--junk-bytes", "3000"});
    std::vector<std::string> reference(kArguments.begin() + 1, kArguments.end());
    const std::vector<LoggedRead> referenceReads =
        ReadsOfRun(dir.path(), logs / "ref.log", reference);
    fs::remove(dir / "take-new.mov");
    const std::vector<LoggedRead> copyReads = ReadsOfRun(dir.path(), logs / "copy.log", kArguments);
    const auto offsets = [](const std::vector<LoggedRead>& reads) {
        std::vector<std::uint64_t> all;
        for (const LoggedRead& read : reads) {
            all.push_back(read.offset);
        }
        return all;
    };
    ASSERT_FALSE(copyReads.empty());
    EXPECT_EQ(offsets(copyReads), offsets(referenceReads));
}

}  // namespace
