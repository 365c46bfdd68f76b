// The scan as a producer and the take as its consumer, without the movie services: the scan
// hands each frame with the bytes before it to a recording consumer, and a take writes to a
// scripted take writer that answers each frame as a movie would.
#include "app/take.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "app/frame_scan.h"
#include "tests/bitstream/byte_layout.h"
#include "tests/support/temp_files.h"

namespace {

using tarnwick::test::TempDir;
using tarnwick::test::Utf8FromPath;
using tarnwick::test::WriteFileBytes;

// A frame of 16 bytes: start word, one word, end signature.
const Bytes kFrame = Cat({kStart, kWord, kEnd1, kEnd2});

std::string WriteSource(const TempDir& dir, const Bytes& bytes) {
    WriteFileBytes(dir / "take.mov", std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    return Utf8FromPath(dir / "take.mov");
}

// What a consumer was handed: a frame and where the bytes before it start, or (frame start and
// end 0) the bytes after the last frame.
struct Handed {
    FileOffset stretchStart;
    FileOffset start;
    FileOffset end;
    bool operator==(const Handed& other) const {
        return stretchStart == other.stretchStart && start == other.start && end == other.end;
    }
};

void PrintTo(const Handed& handed, std::ostream* out) {
    *out << "{" << handed.stretchStart << ", " << handed.start << ", " << handed.end << "}";
}

class RecordingConsumer : public FrameConsumer {
  public:
    explicit RecordingConsumer(std::vector<FrameTaken> answers) : answers_(std::move(answers)) {}

    FrameTaken TakeFrame(const FoundFrame& frame, FileOffset stretchStart) override {
        handed.push_back({stretchStart, frame.start, frame.end});
        return handed.size() <= answers_.size() ? answers_[handed.size() - 1] : FrameTaken::GoOn;
    }
    void TakeLastStretch(FileOffset start, FileOffset end) override {
        handed.push_back({start, end, 0});
    }

    std::vector<Handed> handed;

  private:
    std::vector<FrameTaken> answers_;
};

TEST(FrameScan, HandsEachFrameWithTheBytesBeforeItAndTheBytesAfterTheLastOnlyAtTheEnd) {
    struct Case {
        const char* what;
        Bytes file;
        std::vector<FrameTaken> answers;  // the consumer's, frame by frame; then GoOn
        std::vector<Handed> handed;       // {start, end, 0}: the bytes after the last frame
        FileOffset stoppedAt;
        FileOffset headerStart;
    };
    // Frames at 5, 24 and 43 of a file of 68 bytes.
    const Bytes three = Cat({Fill(5), kFrame, Fill(3), kFrame, Fill(3), kFrame, Fill(9)});
    const Case cases[] = {
        {"the whole file",
         three,
         {},
         {{0, 5, 21}, {21, 24, 40}, {40, 43, 59}, {59, 68, 0}},
         59,
         24},
        {"a consumer that takes no more ends the scan after that frame",
         three,
         {FrameTaken::GoOn, FrameTaken::NoMore},
         {{0, 5, 21}, {21, 24, 40}},
         40,
         24},
        {"a stopped copy ends the scan at that frame's start",
         three,
         {FrameTaken::GoOn, FrameTaken::CopyStopped},
         {{0, 5, 21}, {21, 24, 40}},
         24,
         24},
        {"one frame: no search after it, the rest of the file after it",
         Cat({Fill(5), kFrame, Fill(9)}),
         {},
         {{0, 5, 21}, {21, 30, 0}},
         21,
         21},
        {"no frame: the whole file after none", Fill(30), {}, {{0, 30, 0}}, 0, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        vellix_bitstream source(WriteSource(dir, c.file).c_str());
        RecordingConsumer consumer(c.answers);
        FrameScan scan(source);
        const OpeningFrames opening = scan.FindOpening();
        const ScanEnd end = scan.Run(opening, consumer);
        EXPECT_EQ(consumer.handed, c.handed);
        EXPECT_EQ(end.stoppedAt, c.stoppedAt);
        EXPECT_EQ(end.stopSignal, 0);
        EXPECT_EQ(opening.headerStart, c.headerStart);
    }
}

// Answers each frame from a script (then Placed) and records what the take asked.
class ScriptedWriter : public TakeWriter {
  public:
    struct Frame {
        std::uint64_t start;
        std::uint64_t end;
        std::int32_t duration;
        bool operator==(const Frame& other) const {
            return start == other.start && end == other.end && duration == other.duration;
        }
    };

    explicit ScriptedWriter(std::vector<FramePlacement> answers) : answers_(std::move(answers)) {}

    bool CreateMovieFile(const char*) override { return true; }
    bool AddVideoTrack(std::uint16_t width, std::uint16_t height, std::uint32_t, const char*,
                       std::uint16_t timeScale, const char*) override {
        trackWidth = width;
        trackHeight = height;
        trackTimeScale = timeScale;
        return true;
    }
    bool AddSoundTrack(const SoundFormat&, const char*) override { return false; }
    FramePlacement AddFrame(std::uint64_t start, std::uint64_t end,
                            std::int32_t duration) override {
        frames.push_back({start, end, duration});
        const FramePlacement answer =
            frames.size() <= answers_.size() ? answers_[frames.size() - 1] : FramePlacement::Placed;
        if (answer == FramePlacement::Stopped) {
            raise(SIGINT);  // the user's Ctrl+C during the copy, which the scan's request hears
        }
        return answer;
    }
    FramePlacement AddSoundChunk(std::size_t, std::uint64_t, std::uint64_t) override {
        return FramePlacement::MovieFull;
    }
    std::optional<std::uint64_t> FreeSpace() const override { return std::nullopt; }
    StoreResult Close(OldMovie oldMovie) override {
        closedWith = oldMovie;
        return StoreResult::Stored;
    }
    void Discard() override { discarded = true; }
    MovieFailure LastFailure() const override { return MovieFailure::DiskFull; }

    std::vector<Frame> frames;
    std::uint16_t trackWidth = 0;
    std::uint16_t trackHeight = 0;
    std::uint16_t trackTimeScale = 0;
    std::optional<OldMovie> closedWith;
    bool discarded = false;

  private:
    std::vector<FramePlacement> answers_;
};

void PrintTo(const ScriptedWriter::Frame& frame, std::ostream* out) {
    *out << "{" << frame.start << ", " << frame.end << ", " << frame.duration << "}";
}

// Placing is the take's: a frame the movie refuses holds no time of its own (the next frame placed
// lasts for both), a lost movie takes no more frames and is given up, and a movie without a frame,
// or of a scan the user stopped, keeps an old movie of its name.
TEST(Take, PlacesTheFramesTheScanHandsItAndStoresOrGivesUpItsMovie) {
    using Store = RepairOutcome::Store;
    constexpr FramePlacement P = FramePlacement::Placed;
    struct Case {
        const char* what;
        std::vector<FramePlacement> answers;
        std::vector<ScriptedWriter::Frame> asked;
        std::optional<OldMovie> closedWith;  // none: the movie was given up
        Store store;
        std::int64_t framesStored;
        int stopSignal;
    };
    const Case cases[] = {
        {"every frame placed",
         {},
         {{0, 16, 1001}, {16, 32, 1001}, {32, 48, 1001}, {48, 64, 1001}},
         OldMovie::Replace,
         Store::Stored,
         4,
         0},
        {"frames left out hold their time in the next frame placed",
         {P, FramePlacement::MovieFull, FramePlacement::TooLarge, P},
         {{0, 16, 1001}, {16, 32, 1001}, {32, 48, 2002}, {48, 64, 3003}},
         OldMovie::Replace,
         Store::Stored,
         2,
         0},
        {"a lost movie takes no more frames and is given up",
         {P, FramePlacement::MovieUnwritable},
         {{0, 16, 1001}, {16, 32, 1001}},
         std::nullopt,
         Store::MovieLost,
         0,
         0},
        {"a copy the user stopped ends the take, which keeps the old movie",
         {P, FramePlacement::Stopped},
         {{0, 16, 1001}, {16, 32, 1001}},
         OldMovie::Keep,
         Store::Stored,
         1,
         SIGINT},
        {"no frame placed keeps the old movie",
         {FramePlacement::Unreadable, FramePlacement::Unreadable, FramePlacement::Unreadable,
          FramePlacement::Unreadable},
         {{0, 16, 1001}, {16, 32, 2002}, {32, 48, 3003}, {48, 64, 4004}},
         OldMovie::Keep,
         Store::Stored,
         0,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string sourcePath = WriteSource(dir, Cat({kFrame, kFrame, kFrame, kFrame}));
        const std::string outputPath = Utf8FromPath(dir / "take-new.mov");
        vellix_bitstream source(sourcePath.c_str());
        ScriptedWriter writer(c.answers);
        RepairReport report(MovieKind::Reference);
        TakeSettings settings;
        settings.width = 2048;
        settings.height = 1152;
        settings.timeScale = 24000;
        settings.sampleDuration = 1001;
        settings.soundChoice = SoundChoice::None;
        Take take(writer, report, source, sourcePath.c_str(), outputPath.c_str(), settings);

        testing::internal::CaptureStdout();
        ASSERT_TRUE(take.Prepare());
        std::optional<ScanEnd> scanned;
        {
            FrameScan scan(source);
            const OpeningFrames opening = scan.FindOpening();
            ASSERT_TRUE(take.Begin(opening));
            scanned = scan.Run(opening, take);
        }
        take.Finish(*scanned);
        std::fflush(stdout);
        testing::internal::GetCapturedStdout();

        EXPECT_EQ(writer.frames, c.asked);
        EXPECT_EQ(writer.trackWidth, 2048);
        EXPECT_EQ(writer.trackHeight, 1152);
        EXPECT_EQ(writer.trackTimeScale, 24000);
        EXPECT_EQ(writer.closedWith, c.closedWith);
        EXPECT_EQ(writer.discarded, !c.closedWith.has_value());
        EXPECT_EQ(take.Outcome().store, c.store);
        EXPECT_EQ(take.Outcome().framesStored, c.framesStored);
        EXPECT_EQ(take.Outcome().stopSignal, c.stopSignal);
        EXPECT_EQ(take.Outcome().movieFailure,
                  c.store == Store::MovieLost ? MovieFailure::DiskFull : MovieFailure::None);
    }
}

}  // namespace
