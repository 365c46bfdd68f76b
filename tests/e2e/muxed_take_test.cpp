// Takes laid out by an independent muxer, as a camera lays them out: ffmpeg copies the frames of
// a movie the tool made and interleaves sound with them, and the file cut before its movie atom
// is the damaged take. Sound chunks of whole sample frames put most frames off the 4-byte grid
// of the file, and a whisper of noise puts start words into the sound: the tool must still find
// every frame, exactly the bytes that were put in.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/support/ffprobe_report.h"
#include "tests/support/muxed_takes.h"
#include "tests/support/temp_files.h"
#include "tests/support/tool_runs.h"

namespace {

using namespace tarnwick::test;

struct MuxedTakeCase {
    std::string name;
    MuxedSound sound;
};

void PrintTo(const MuxedTakeCase& take, std::ostream* out) {
    *out << take.name;
}

// Noise of about -70 dBFS: 16-bit samples between -12 and 12, so the start word's numbers 1 and
// 9 stand next to each other now and then.
constexpr const char* kWhisper = "0.00075*(random(0)-0.5)";
constexpr const char* kTone = "0.5*sin(2*PI*440*t)";

// 1601 sample frames of sound per picture at 29.97 frames per second and 48 kHz.
std::vector<MuxedTakeCase> MuxedTakes() {
    return {
        {"Whisper16BitMonoBigEndian", {"s16be", 48000, "mono", 1601, kWhisper}},
        {"Whisper16BitStereoLittleEndian", {"s16le", 48000, "stereo", 1601, kWhisper}},
        {"Tone24BitStereo", {"s24le", 48000, "stereo", 1601, kTone}},
        {"Whisper24BitStereo", {"s24le", 48000, "stereo", 1601, kWhisper}},
    };
}

class MuxedTakeTest : public testing::TestWithParam<MuxedTakeCase> {};

TEST_P(MuxedTakeTest, EveryFrameIsRescuedWithItsOwnBytes) {
    const TempDir card;
    MuxedTake take;
    ASSERT_NO_FATAL_FAILURE(MakeMuxedTake(card / "take.mov", GetParam().sound, take));

    const ProgramResult run = RunTool(card.path(), {"1920", "1080", "29970", "take.mov"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const ProbeReport rescued = ProbeMovie(card / "take-new.mov");
    ASSERT_TRUE(rescued.ok) << rescued.output;
    EXPECT_EQ(VideoPacketHashes(rescued), take.frameHashes);
}

INSTANTIATE_TEST_SUITE_P(Layouts, MuxedTakeTest, testing::ValuesIn(MuxedTakes()),
                         [](const testing::TestParamInfo<MuxedTakeCase>& info) {
                             return info.param.name;
                         });

}  // namespace
