// The damaged-movie generator's takes with sound: chunks of the stated format in the cadence
// asked for, each before the frames it goes with (a chunk of each track in turn, from the frame
// the sound begins with), nothing between them but a timecode sample or padding where asked,
// each track's sound file holding exactly its chunks' bytes, and a sine at half the full scale
// in them, read as the format it is stated in, the tracks' sines each their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/temp_files.h"
#include "tests/support/tool_runs.h"

namespace {

namespace fs = std::filesystem;
using namespace tarnwick::test;

struct SoundLayout {
    std::string name;
    std::vector<std::string> options;  // besides --sound
    std::string format;                // --sound's FORMAT
    int rate;
    int channels;
    std::vector<std::uint64_t> chunkBytes;  // every chunk's size, in file order
    std::string order;                      // S a chunk, F a frame, in file order
    std::uint64_t pad = 0;
    bool timecode = false;
    std::size_t tracks = 1;  // the chunks of the cadence take turns among them
};

void PrintTo(const SoundLayout& layout, std::ostream* out) {
    *out << layout.name;
}

std::vector<std::uint64_t> Times(std::size_t count, std::uint64_t bytes) {
    return std::vector<std::uint64_t>(count, bytes);
}

std::vector<std::uint64_t> Joined(std::vector<std::uint64_t> first,
                                  const std::vector<std::uint64_t>& then) {
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

std::string Repeated(std::size_t count, const std::string& part) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += part;
    }
    return text;
}

// 1602, 1601, 1602, 1601, 1602 sample frames of 6 bytes.
const std::vector<std::uint64_t> k2997Pattern = {9612, 9606, 9612, 9606, 9612};

std::vector<SoundLayout> Layouts() {
    return {
        {"OneChunkPerFrameAt25",
         {"--frames", "6"},
         "s16be",
         48000,
         2,
         Times(6, 7680),
         Repeated(6, "SF")},
        {"ThePatternOf1602And1601At2997",
         {"--frames", "10", "--frame-rate", "29970"},
         "s24le",
         48000,
         2,
         Joined(k2997Pattern, k2997Pattern),
         Repeated(10, "SF")},
        {"MonoAt23976",
         {"--frames", "5", "--frame-rate", "23976"},
         "s16le",
         48000,
         1,
         Times(5, 4004),
         Repeated(5, "SF")},
        {"OneChunkPerFiveFramesTheLastShort",
         {"--frames", "12", "--sound-cadence", "every:5"},
         "s32be",
         48000,
         2,
         {76800, 76800, 30720},
         Repeated(2, "SFFFFF") + "SFF"},
        {"HalfSecondChunksTheLastShort",
         {"--frames", "30", "--sound-cadence", "half-second"},
         "f32le",
         44100,
         1,
         {88200, 88200, 35280},
         "SFFFFFFFFFFFFFSFFFFFFFFFFFFSFFFFF"},
        {"SixChannels", {"--frames", "4"}, "s24be", 48000, 6, Times(4, 34560), Repeated(4, "SF")},
        {"TimecodeFirst",
         {"--frames", "3", "--timecode"},
         "f32be",
         48000,
         2,
         Times(3, 15360),
         Repeated(3, "SF"),
         0,
         true},
        {"FramesOn4KiBSteps",
         {"--frames", "5", "--pad", "4096"},
         "s32le",
         48000,
         2,
         Times(5, 15360),
         Repeated(5, "SF"),
         4096},
        {"TwoMonoTracksAt2997",
         {"--frames", "5", "--frame-rate", "29970", "--sound-tracks", "2"},
         "s24le",
         48000,
         1,
         {4806, 4806, 4803, 4803, 4806, 4806, 4803, 4803, 4806, 4806},
         Repeated(5, "SSF"),
         0,
         false,
         2},
        {"SoundFromTheThirdFrameTheFramesBeforeBackToBack",
         {"--frames", "5", "--sound-from", "2"},
         "s16be",
         48000,
         2,
         Times(3, 7680),
         "FFSFSFSF"},
        {"ThreeStereoTracksFromTheSecondFrameAfterATimecode",
         {"--frames", "4", "--sound-tracks", "3", "--sound-from", "1", "--timecode"},
         "s16le",
         48000,
         2,
         Times(9, 7680),
         "FSSSFSSSFSSSF",
         0,
         true,
         3},
    };
}

struct Piece {
    std::uint64_t start;
    std::uint64_t end;
    char kind;
};

// Frames and chunks in file order.
std::vector<Piece> PiecesOf(const TakeWithSound& take) {
    std::vector<Piece> pieces;
    for (const Frame& frame : take.frames) {
        pieces.push_back({frame.start, frame.end, 'F'});
    }
    for (const Frame& chunk : take.soundChunks) {
        pieces.push_back({chunk.start, chunk.end, 'S'});
    }
    std::sort(pieces.begin(), pieces.end(),
              [](const Piece& a, const Piece& b) { return a.start < b.start; });
    return pieces;
}

// What ffmpeg's volumedetect finds in the raw sound read as the format: "max -6.0 mean -9.0".
std::string Levels(const fs::path& sound, const SoundLayout& layout) {
    const ProgramResult run = RunProgramKeepingErrors(
        {"ffmpeg", "-hide_banner", "-f", layout.format, "-ar", std::to_string(layout.rate), "-ac",
         std::to_string(layout.channels), "-i", sound.string(), "-af", "volumedetect", "-f", "null",
         "-"});
    auto after = [&](const std::string& label) {
        const std::size_t at = run.errors.find(label);
        return at == std::string::npos
                   ? std::string("none")
                   : run.errors.substr(at + label.size(),
                                       run.errors.find(' ', at + label.size()) - at - label.size());
    };
    std::string levels = "max ";
    levels += after("max_volume: ");
    levels += " mean ";
    levels += after("mean_volume: ");
    return levels;
}

class GeneratedSound : public testing::TestWithParam<SoundLayout> {};

TEST_P(GeneratedSound, ChunksComeInTheirCadenceWithTheSinePutIn) {
    const SoundLayout& layout = GetParam();
    const TempDir dir;
    std::vector<std::string> options = layout.options;
    options.insert(options.end(),
                   {"--sound", std::to_string(layout.rate) + ":" + std::to_string(layout.channels) +
                                   ":" + layout.format});
    const TakeWithSound take = GenerateDamagedMovieWithSound(dir / "take.mov", options);
    const std::vector<std::uint8_t> bytes = ReadFileBytes(dir / "take.mov");

    std::vector<std::uint64_t> chunkBytes;
    std::vector<std::vector<std::uint8_t>> tracksInFile(layout.tracks);
    for (std::size_t i = 0; i < take.soundChunks.size(); ++i) {
        const Frame& chunk = take.soundChunks[i];
        chunkBytes.push_back(chunk.end - chunk.start);
        std::vector<std::uint8_t>& track = tracksInFile[i % layout.tracks];
        track.insert(track.end(), bytes.begin() + chunk.start, bytes.begin() + chunk.end);
    }
    EXPECT_EQ(chunkBytes, layout.chunkBytes);
    EXPECT_EQ(take.tracks, tracksInFile);

    // After the file type and the media data's header: the timecode sample, then the pieces,
    // with nothing but zeros between them.
    const std::vector<Piece> pieces = PiecesOf(take);
    std::string order;
    std::uint64_t at = 28;
    if (layout.timecode) {
        EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + at, bytes.begin() + at + 4),
                  (std::vector<std::uint8_t>{0x00, 0x01, 0x5F, 0x90}));
        at += 4;
    }
    for (const Piece& piece : pieces) {
        order += piece.kind;
        ASSERT_GE(piece.start, at) << order;
        EXPECT_TRUE(std::all_of(bytes.begin() + at, bytes.begin() + piece.start,
                                [](std::uint8_t byte) { return byte == 0; }))
            << order;
        if (layout.pad == 0) {
            EXPECT_EQ(piece.start, at) << order;
        } else if (piece.kind == 'F') {
            EXPECT_EQ(piece.start % layout.pad, 0u) << order;
        }
        at = piece.end;
    }
    EXPECT_EQ(order, layout.order);

    for (std::size_t t = 0; t < take.tracks.size(); ++t) {
        SCOPED_TRACE("track " + std::to_string(t + 1));
        const fs::path sound = dir / "sound.raw";
        WriteFileBytes(sound, take.tracks[t]);
        EXPECT_EQ(Levels(sound, layout), "max -6.0 mean -9.0");
        // Tracks put in each other's place show.
        for (std::size_t other = 0; other < t; ++other) {
            EXPECT_NE(take.tracks[t], take.tracks[other]) << "track " << other + 1;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, GeneratedSound, testing::ValuesIn(Layouts()),
                         [](const testing::TestParamInfo<SoundLayout>& info) {
                             return info.param.name;
                         });

}  // namespace
