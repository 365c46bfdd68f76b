// A take with sound that a card damaged, laid out by an independent muxer: zeros before the sound,
// frames padded to large boundaries, frames the scan cannot find, a chunk that is no whole number
// of sample frames, noise after the cut and filler in place of the sound. Sure or silent: the
// sound put in, sample for sample, with silence only where sound was lost and said so, or no
// sound track and a line that says why.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/ffprobe_report.h"
#include "tests/support/muxed_takes.h"
#include "tests/support/repair_expectations.h"
#include "tests/support/temp_files.h"
#include "tests/support/tool_runs.h"

namespace {

using namespace tarnwick::test;

constexpr int kFrames = 100;
constexpr const char* kFps = "25000";
constexpr int kRate = 48000;
constexpr std::uint64_t kSampleFrameBytes = 6;  // two channels of 24 bits
constexpr const char* kRawFormat = "s24le";
constexpr const char* kFormatWords = "Sound: 48000 Hz, 2 channels, 24-bit little-endian, ";

// A chunk a picture, a tone of its own for each channel. The tones' phases differ from chunk to
// chunk over the whole take, so a picture's time of sound found in the movie says where it came
// from.
const MuxedSound kSound = {kRawFormat, kRate, "stereo", 1920,
                           "0.5*sin(2*PI*440.3*t)|0.5*sin(2*PI*659.7*t)"};

using Bytes = std::vector<std::uint8_t>;

// The take as the muxer wrote it, made once for every case.
struct MuxedOriginal {
    Bytes file;
    MuxedTake made;
    Bytes sound;  // its one track's samples, back to back
    MuxedLayout layout;
};

// How a case changes the take: bytes written over some of its bytes, and bytes put in before
// others (or at its end), each map keyed by an offset in the take as the muxer wrote it.
struct Edits {
    std::map<std::uint64_t, Bytes> over;
    std::map<std::uint64_t, Bytes> before;

    Bytes Apply(const Bytes& take) const {
        Bytes written = take;
        for (const auto& [at, bytes] : over) {
            std::copy(bytes.begin(), bytes.end(), written.begin() + static_cast<long>(at));
        }
        Bytes damaged;
        std::uint64_t from = 0;
        for (const auto& [at, bytes] : before) {
            damaged.insert(damaged.end(), written.begin() + static_cast<long>(from),
                           written.begin() + static_cast<long>(at));
            damaged.insert(damaged.end(), bytes.begin(), bytes.end());
            from = at;
        }
        damaged.insert(damaged.end(), written.begin() + static_cast<long>(from), written.end());
        return damaged;
    }

    // Where the byte at offset of the muxer's take lies in the damaged one.
    std::uint64_t Moved(std::uint64_t offset) const {
        std::uint64_t moved = offset;
        for (const auto& [at, bytes] : before) {
            moved += at <= offset ? bytes.size() : 0;
        }
        return moved;
    }
};

// The damage a case does, and what it takes from the take.
struct Damage {
    Edits edits;
    std::vector<std::size_t> hiddenFrames;  // frames the scan cannot find, in order
    std::optional<std::size_t> lostChunk;   // a chunk that is no whole number of sample frames
};

using DamageFunction = std::function<Damage(const MuxedOriginal&)>;

// A byte of filler at that offset from the start of what it covers.
using Filler = std::uint8_t (*)(std::uint64_t at);

Bytes Filled(std::uint64_t size, Filler filler) {
    Bytes bytes(size);
    for (std::uint64_t i = 0; i < size; ++i) {
        bytes[i] = filler(i);
    }
    return bytes;
}

DamageFunction ZerosBeforeFirstChunk(std::uint64_t zeros) {
    return [zeros](const MuxedOriginal& take) {
        const MuxedLayout& layout = take.layout;
        Damage damage;
        damage.edits.before[layout.soundChunks[0].front().start] = Bytes(zeros, 0);
        return damage;
    };
}

// Zeros in front of each frame, so that it starts on a multiple of boundary.
DamageFunction FramesPaddedTo(std::uint64_t boundary) {
    return [boundary](const MuxedOriginal& take) {
        const MuxedLayout& layout = take.layout;
        Damage damage;
        std::uint64_t added = 0;
        for (const Frame& frame : layout.frames) {
            const std::uint64_t zeros = (boundary - (frame.start + added) % boundary) % boundary;
            damage.edits.before[frame.start] = Bytes(zeros, 0);
            added += zeros;
        }
        return damage;
    };
}

// The first 64 bytes of each of frames overwritten: the scan cannot tell them from other bytes.
DamageFunction FramesHidden(std::vector<std::size_t> frames, Filler filler) {
    return [frames, filler](const MuxedOriginal& take) {
        const MuxedLayout& layout = take.layout;
        Damage damage;
        damage.hiddenFrames = frames;
        for (const std::size_t frame : frames) {
            damage.edits.over[layout.frames[frame].start] = Filled(64, filler);
        }
        return damage;
    };
}

// 7 bytes put into the middle of a chunk: no whole number of sample frames. Silence is made of
// zero bytes the take holds: here 64 KiB a camera reserved before the first chunk.
DamageFunction BytesIntoChunk(std::size_t chunk) {
    return [chunk](const MuxedOriginal& take) {
        const MuxedLayout& layout = take.layout;
        Damage damage;
        damage.edits.before[layout.soundChunks[0].front().start] = Bytes(65536, 0);
        const Frame& span = layout.soundChunks[0][chunk];
        damage.edits.before[span.start + (span.end - span.start) / 2] = Bytes(7, 0x5A);
        damage.lostChunk = chunk;
        return damage;
    };
}

// What lay beyond the cut on the card: bytes of something else.
DamageFunction RandomBytesAfterCut(std::size_t size) {
    return [size](const MuxedOriginal& take) {
        Damage damage;
        damage.edits.before[take.file.size()] = PatternBytes(size, 29);
        return damage;
    };
}

DamageFunction EveryChunkFilled(Filler filler) {
    return [filler](const MuxedOriginal& take) {
        const MuxedLayout& layout = take.layout;
        Damage damage;
        for (const Frame& chunk : layout.soundChunks[0]) {
            damage.edits.over[chunk.start] = Filled(chunk.end - chunk.start, filler);
        }
        return damage;
    };
}

std::uint8_t Zero(std::uint64_t) {
    return 0;
}
std::uint8_t Random(std::uint64_t at) {
    return static_cast<std::uint8_t>((at * 2654435761u) >> 13);
}
std::uint8_t AllOnes(std::uint64_t) {
    return 0xFF;
}
std::uint8_t DeadBeef(std::uint64_t at) {
    return static_cast<std::uint8_t>(0xDEADBEEFu >> (24 - 8 * (at % 4)));
}
std::uint8_t Ramp16(std::uint64_t at) {
    const std::uint64_t value = at / 2;
    return static_cast<std::uint8_t>(at % 2 == 0 ? value >> 8 : value);
}
std::uint8_t SixBytePattern(std::uint64_t at) {
    constexpr std::uint8_t kPattern[] = {0x12, 0x9A, 0x34, 0xBC, 0x56, 0xDE};
    return kPattern[at % 6];
}

// What the tool makes of the damaged take.
enum class Rescue {
    SoundAsPut,  // exit 0; the Sound line of the take; its samples exactly, from time 0
    // exit 1; an ERROR line names the lost chunk; silence exactly its length in its place
    ChunkSilenced,
    // exit 1; an ERROR line counts a stretch of sound lost at each hidden frame; the format; the
    // sound after each hidden frame in step with its pictures to a sample frame
    InStepAfterHiddenFrames,
    NoneAdded,  // exit 0; no sound track; the reason on standard error
};

struct DamageCase {
    const char* name;
    DamageFunction damage;
    Rescue rescue;
};

void PrintTo(const DamageCase& c, std::ostream* out) {
    *out << c.name;
}

const DamageCase kCases[] = {
    {"FourKiBOfZerosBeforeTheFirstChunk", ZerosBeforeFirstChunk(4096), Rescue::SoundAsPut},
    {"SixtyFourKiBOfZerosBeforeTheFirstChunk", ZerosBeforeFirstChunk(65536), Rescue::SoundAsPut},
    {"HundredKBOfZerosBeforeTheFirstChunk", ZerosBeforeFirstChunk(100000), Rescue::SoundAsPut},
    {"FramesPaddedTo32KiB", FramesPaddedTo(32768), Rescue::SoundAsPut},
    {"FramesPaddedTo64KiB", FramesPaddedTo(65536), Rescue::SoundAsPut},
    {"OneFrameHiddenByZeros", FramesHidden({40}, Zero), Rescue::InStepAfterHiddenFrames},
    {"ThreeFramesHiddenByZeros", FramesHidden({20, 50, 80}, Zero), Rescue::InStepAfterHiddenFrames},
    {"SevenFramesHiddenByZeros", FramesHidden({10, 22, 35, 47, 60, 72, 85}, Zero),
     Rescue::InStepAfterHiddenFrames},
    {"OneFrameHiddenByRandomBytes", FramesHidden({40}, Random), Rescue::InStepAfterHiddenFrames},
    {"SevenFramesHiddenByRandomBytes", FramesHidden({10, 22, 35, 47, 60, 72, 85}, Random),
     Rescue::InStepAfterHiddenFrames},
    {"SevenBytesInAChunk", BytesIntoChunk(30), Rescue::ChunkSilenced},
    {"RandomBytesAfterTheCut", RandomBytesAfterCut(65536), Rescue::SoundAsPut},
    {"EveryChunkAllOnes", EveryChunkFilled(AllOnes), Rescue::NoneAdded},
    {"EveryChunkDeadBeef", EveryChunkFilled(DeadBeef), Rescue::NoneAdded},
    {"EveryChunkA16BitRamp", EveryChunkFilled(Ramp16), Rescue::NoneAdded},
    {"EveryChunkASixBytePattern", EveryChunkFilled(SixBytePattern), Rescue::NoneAdded},
};

std::string SoundLine(std::uint64_t soundBytes, std::size_t chunks) {
    return kFormatWords + Line("%.3f s in %zu chunks\n",
                               static_cast<double>(soundBytes / kSampleFrameBytes) / kRate, chunks);
}

std::string SoundLostLine(std::size_t stretches, std::uint64_t first) {
    return Line(
        "ERROR:  Could not add %zu chunks of sound to the movie, first at file position "
        "%llu\n",
        stretches, static_cast<unsigned long long>(first));
}

std::vector<std::string> ToolArguments(bool selfContained, const std::string& movie) {
    std::vector<std::string> arguments;
    if (selfContained) {
        arguments.push_back("-s");
    }
    arguments.insert(arguments.end(), {"2048", "1152", kFps, "take.mov", movie});
    return arguments;
}

// The frames of the damaged take the scan finds, where they lie in it, and their hashes.
struct FramesLeft {
    std::vector<Frame> frames;
    std::vector<std::string> hashes;
};

FramesLeft FramesOf(const MuxedOriginal& take, const Damage& damage) {
    FramesLeft left;
    for (std::size_t i = 0; i < take.layout.frames.size(); ++i) {
        if (std::find(damage.hiddenFrames.begin(), damage.hiddenFrames.end(), i) !=
            damage.hiddenFrames.end()) {
            continue;
        }
        const Frame& frame = take.layout.frames[i];
        const std::uint64_t start = damage.edits.Moved(frame.start);
        left.frames.push_back({start, start + (frame.end - frame.start)});
        left.hashes.push_back(take.made.frameHashes[i]);
    }
    return left;
}

// Where the sound of the track's chunk starts among its samples, in bytes.
std::uint64_t SoundOffsetOfChunk(const MuxedLayout& layout, std::size_t chunk) {
    std::uint64_t offset = 0;
    for (std::size_t i = 0; i < chunk; ++i) {
        offset += layout.soundChunks[0][i].end - layout.soundChunks[0][i].start;
    }
    return offset;
}

// Seconds of a "num/den" time base.
double TimeBaseSeconds(const std::string& timeBase) {
    const std::size_t slash = timeBase.find('/');
    return std::stod(timeBase.substr(0, slash)) / std::stod(timeBase.substr(slash + 1));
}

// After each hidden frame, the picture after it and the sound of that picture's time in the take
// start at the same time in the movie, to a sample frame: the sound found by its bytes, the
// picture's time the sum of the durations before it.
void ExpectInStepAfterHiddenFrames(const MuxedOriginal& take, const Damage& damage,
                                   const ProbeReport& report, const Bytes& rescued) {
    const std::vector<ProbedStream> pictures = StreamsOfType(report, "video");
    ASSERT_EQ(pictures.size(), 1u);
    const double tick = TimeBaseSeconds(pictures[0].timeBase);
    std::vector<double> starts;  // of each picture of the movie, in seconds
    double time = 0;
    for (const ProbedPacket& packet : report.packets) {
        if (packet.codecType == "video") {
            starts.push_back(time);
            time += static_cast<double>(packet.duration) * tick;
        }
    }
    const std::uint64_t pictureBytes = kSound.samplesPerPacket * kSampleFrameBytes;
    for (std::size_t n = 0; n < damage.hiddenFrames.size(); ++n) {
        const std::size_t next = damage.hiddenFrames[n] + 1;  // in the take
        const std::size_t inMovie = next - (n + 1);
        SCOPED_TRACE("the frame after hidden frame " + std::to_string(damage.hiddenFrames[n]));
        ASSERT_LT(inMovie, starts.size());
        const auto its = take.sound.begin() + static_cast<long>(next * pictureBytes);
        const auto found =
            std::search(rescued.begin(), rescued.end(), its, its + static_cast<long>(pictureBytes));
        ASSERT_NE(found, rescued.end()) << "the sound of its time is not in the movie";
        const auto soundAt = static_cast<double>(found - rescued.begin()) / kSampleFrameBytes;
        const double pictureAt = starts[inMovie] * kRate;
        EXPECT_LE(std::abs(soundAt - pictureAt), 1.0)
            << "its sound at sample frame " << soundAt << ", the picture at " << pictureAt;
    }
}

class DamagedSoundTake : public testing::TestWithParam<DamageCase> {
  protected:
    static void SetUpTestSuite() {
        const TempDir dir;
        auto take = std::make_unique<MuxedOriginal>();
        std::vector<MuxedTrack> tracks;
        MakeMuxedTakeWithLayout(dir / "take.mov", {kSound}, take->made, tracks, take->layout,
                                kFrames, kFps);
        if (testing::Test::HasFatalFailure() || tracks.size() != 1) {
            return;
        }
        take->file = ReadFileBytes(dir / "take.mov");
        take->sound = tracks[0].samples;
        original_ = std::move(take);
    }
    static void TearDownTestSuite() { original_.reset(); }

    static inline std::unique_ptr<MuxedOriginal> original_;
};

TEST_P(DamagedSoundTake, SoundSureOrSilent) {
    const DamageCase& c = GetParam();
    ASSERT_NE(original_, nullptr) << "the muxed take could not be made";
    const MuxedOriginal& take = *original_;
    const Damage damage = c.damage(take);
    const TempDir dir;
    const Bytes file = damage.edits.Apply(take.file);
    WriteFileBytes(dir / "take.mov", file);
    const FramesLeft left = FramesOf(take, damage);
    const std::size_t chunks = take.layout.soundChunks[0].size();

    // The ERROR line, and what the movie's sound must be.
    std::string lost;
    Bytes expected = take.sound;
    std::string soundLine = SoundLine(take.sound.size(), chunks);
    if (c.rescue == Rescue::ChunkSilenced) {
        const std::size_t chunk = damage.lostChunk.value();
        const Frame& span = take.layout.soundChunks[0][chunk];
        lost = SoundLostLine(1, damage.edits.Moved(span.start));
        const auto at = static_cast<long>(SoundOffsetOfChunk(take.layout, chunk));
        std::fill(expected.begin() + at,
                  expected.begin() + at + static_cast<long>(span.end - span.start), 0);
        soundLine = SoundLine(take.sound.size(), chunks - 1);
    } else if (c.rescue == Rescue::InStepAfterHiddenFrames) {
        // The stretch lost around the first hidden frame starts where the frame before it ends.
        const Frame& before = take.layout.frames[damage.hiddenFrames.front() - 1];
        lost = SoundLostLine(damage.hiddenFrames.size(), damage.edits.Moved(before.end));
    }

    for (const bool selfContained : {false, true}) {
        SCOPED_TRACE(selfContained ? "self-contained" : "reference");
        const std::string movie = selfContained ? "take-self.mov" : "take-ref.mov";
        const ProgramResult run =
            RunToolKeepingErrors(dir.path(), ToolArguments(selfContained, movie));
        const std::string console = Opening("take.mov", movie, 2048, 1152, 25, selfContained) +
                                    ProgressLines(left.frames, file.size()) + lost +
                                    Report(left.frames.size());
        EXPECT_EQ(run.exitCode, lost.empty() ? 0 : 1) << run.output << run.errors;
        switch (c.rescue) {
            case Rescue::SoundAsPut:
            case Rescue::ChunkSilenced:
                EXPECT_EQ(run.output, console + soundLine);
                EXPECT_EQ(run.errors, "");
                break;
            case Rescue::InStepAfterHiddenFrames:
                // What the rescue keeps around a hidden frame is not settled: recorded here.
                RecordProperty(selfContained ? "self_contained_console" : "reference_console",
                               run.output + run.errors);
                EXPECT_TRUE(run.output.starts_with(console + kFormatWords)) << run.output;
                break;
            case Rescue::NoneAdded:
                EXPECT_EQ(run.output, console);
                EXPECT_EQ(run.errors,
                          "Sound: none added: the bytes between frames do not read as sound\n");
                break;
        }

        const ProbeReport report =
            selfContained ? ProbeMovieWithDefaults(dir / movie) : ProbeMovie(dir / movie);
        ASSERT_TRUE(report.ok) << report.output;
        EXPECT_EQ(VideoPacketHashes(report), left.hashes);
        const std::vector<ProbedStream> tracks = StreamsOfType(report, "audio");
        if (c.rescue == Rescue::NoneAdded) {
            EXPECT_EQ(tracks.size(), 0u) << report.output;
            continue;
        }
        ASSERT_EQ(tracks.size(), 1u) << report.output;
        EXPECT_EQ(tracks[0].codecName, std::string("pcm_") + kRawFormat);
        EXPECT_EQ(tracks[0].sampleRate, kRate);
        EXPECT_EQ(tracks[0].channels, 2);
        EXPECT_EQ(tracks[0].startTime, 0.0);
        const Bytes rescued = DecodedSoundBytes(dir / movie, kRawFormat, !selfContained, 0);
        if (c.rescue == Rescue::InStepAfterHiddenFrames) {
            ExpectInStepAfterHiddenFrames(take, damage, report, rescued);
        } else {
            EXPECT_EQ(rescued.size(), expected.size());
            const auto differs =
                std::mismatch(rescued.begin(), rescued.end(), expected.begin(), expected.end())
                    .first;
            EXPECT_TRUE(rescued == expected)
                << "the sound differs from sample frame "
                << (differs - rescued.begin()) / kSampleFrameBytes << " on";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Damage, DamagedSoundTake, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<DamageCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
