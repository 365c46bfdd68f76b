// Takes laid out by an independent muxer, as a camera lays them out: ffmpeg copies the frames of
// a movie the tool made and interleaves sound with them, and the file cut before its movie atom
// is the damaged take. Sound chunks of whole sample frames put most frames off the 4-byte grid
// of the file, and a whisper of noise puts start words into the sound: the tool must still find
// every frame, exactly the bytes that were put in.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/ffprobe_report.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_files.h"
#include "tests/support/tool_runs.h"

namespace {

namespace fs = std::filesystem;
using namespace tarnwick::test;

struct MuxedTake {
    std::string name;
    std::string codec;   // ffmpeg's name of the sound's sample format
    std::string layout;  // mono or stereo
    std::string sound;   // an expression of ffmpeg's aevalsrc source
};

void PrintTo(const MuxedTake& take, std::ostream* out) {
    *out << take.name;
}

// Noise of about -70 dBFS: 16-bit samples between -12 and 12, so the start word's numbers 1 and
// 9 stand next to each other now and then.
constexpr const char* kWhisper = "0.00075*(random(0)-0.5)";
constexpr const char* kTone = "0.5*sin(2*PI*440*t)";

std::vector<MuxedTake> MuxedTakes() {
    return {
        {"Whisper16BitMonoBigEndian", "pcm_s16be", "mono", kWhisper},
        {"Whisper16BitStereoLittleEndian", "pcm_s16le", "stereo", kWhisper},
        {"Tone24BitStereo", "pcm_s24le", "stereo", kTone},
        {"Whisper24BitStereo", "pcm_s24le", "stereo", kWhisper},
    };
}

// The bytes of path up to its movie atom: the take as a crash leaves it, index gone.
void CutBeforeMovieAtom(const fs::path& path, const fs::path& cut) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    std::size_t at = 0;
    while (at + 8 <= bytes.size()) {
        std::uint64_t size = 0;
        for (int i = 0; i < 4; ++i) {
            size = size << 8 | static_cast<unsigned char>(bytes[at + i]);
        }
        if (std::string(bytes.data() + at + 4, 4) == "moov") {
            break;
        }
        ASSERT_GE(size, 8u) << "an atom the muxer should not write";
        at += size;
    }
    ASSERT_LT(at, bytes.size()) << "no movie atom";
    std::ofstream(cut, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(at));
}

std::vector<std::string> Hashes(const ProbeReport& report) {
    std::vector<std::string> hashes;
    for (const ProbedPacket& packet : report.packets) {
        hashes.push_back(packet.dataHash);
    }
    return hashes;
}

class MuxedTakeTest : public testing::TestWithParam<MuxedTake> {};

TEST_P(MuxedTakeTest, EveryFrameIsRescuedWithItsOwnBytes) {
    const MuxedTake& take = GetParam();
    const TempDir dir;
    GenerateDamagedMovie(dir / "camera.mov", {"--frames", "61", "--frame-bytes", "20000"});
    ASSERT_EQ(RunTool(dir.path(), {"-s", "1920", "1080", "29970", "camera.mov"}).exitCode, 0);
    const ProbeReport pictures = ProbeMovieWithDefaults(dir / "camera-new.mov");
    ASSERT_TRUE(pictures.ok) << pictures.output;
    ASSERT_EQ(pictures.packets.size(), 61u);

    // 1601 sample frames of sound per picture at 29.97 frames per second and 48 kHz.
    const ProgramResult mux = RunProgram(
        {"ffmpeg", "-v", "error", "-i", (dir / "camera-new.mov").string(), "-f", "lavfi", "-i",
         "aevalsrc=" + take.sound + ":s=48000:c=" + take.layout + ":n=1601", "-map", "0:v", "-map",
         "1:a", "-c:v", "copy", "-c:a", take.codec, "-shortest", (dir / "muxed.mov").string()});
    ASSERT_EQ(mux.exitCode, 0);
    const TempDir card;
    CutBeforeMovieAtom(dir / "muxed.mov", card / "take.mov");

    const ProgramResult run = RunTool(card.path(), {"1920", "1080", "29970", "take.mov"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const ProbeReport rescued = ProbeMovie(card / "take-new.mov");
    ASSERT_TRUE(rescued.ok) << rescued.output;
    EXPECT_EQ(Hashes(rescued), Hashes(pictures));
}

INSTANTIATE_TEST_SUITE_P(Layouts, MuxedTakeTest, testing::ValuesIn(MuxedTakes()),
                         [](const testing::TestParamInfo<MuxedTake>& info) {
                             return info.param.name;
                         });

}  // namespace
