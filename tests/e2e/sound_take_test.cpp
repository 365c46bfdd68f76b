// A take's sound rescued beside its frames: the chunks of uncompressed sound a camera writes
// between the pictures become the new movie's sound track, in a reference movie and in a
// self-contained one, with the samples exactly as put in, from time 0, as long as the pictures.
// Where there is nothing like sound between the frames the tool says nothing of sound; where
// bytes could have been sound but are not, it says why it added none.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "tests/support/ffprobe_report.h"
#include "tests/support/md5.h"
#include "tests/support/muxed_takes.h"
#include "tests/support/repair_expectations.h"
#include "tests/support/temp_files.h"
#include "tests/support/tool_runs.h"

namespace {

namespace fs = std::filesystem;
using namespace tarnwick::test;

constexpr const char* kNoneAdded = "Sound: none added: ";

// What the tool makes of what lies between the frames.
enum class Found {
    Track,      // a sound track of the sound put in, and the Sound line after the frames' report
    NoneAdded,  // no track, and one line on standard error that says why
    Silent,     // no track, and not a word of sound
};

struct GeneratedTake {
    const char* name;
    const char* sound;  // make_damaged_movie's --sound, "" for a take without sound
    std::vector<std::string> generator;  // its other options
    const char* fps;                     // the pictures' rate times 1000, for both programs
    std::vector<std::string> toolOptions;
    Found found;
    const char* soundLine;  // without its line end
};

void PrintTo(const GeneratedTake& take, std::ostream* out) {
    *out << take.name;
}

const std::vector<std::string> k100Frames = {"--frames", "100"};
const std::vector<std::string> k50Frames = {"--frames", "50"};

const GeneratedTake kGeneratedTakes[] = {
    {"OneChunkPerFrameAt25",
     "48000:2:s16be",
     k100Frames,
     "25000",
     {},
     Found::Track,
     "Sound: 48000 Hz, 2 channels, 16-bit big-endian, 4.000 s in 100 chunks"},
    {"ChunksOf1602And1601At2997",
     "48000:2:s24le",
     k100Frames,
     "29970",
     {},
     Found::Track,
     "Sound: 48000 Hz, 2 channels, 24-bit little-endian, 3.337 s in 100 chunks"},
    {"Mono16Bit",
     "48000:1:s16le",
     k50Frames,
     "25000",
     {},
     Found::Track,
     "Sound: 48000 Hz, 1 channel, 16-bit little-endian, 2.000 s in 50 chunks"},
    {"OneChunkPerFiveFrames",
     "48000:2:s32le",
     {"--frames", "100", "--sound-cadence", "every:5"},
     "25000",
     {},
     Found::Track,
     "Sound: 48000 Hz, 2 channels, 32-bit little-endian, 4.000 s in 20 chunks"},
    {"HalfSecondChunksTheLastShort",
     "48000:2:f32be",
     {"--frames", "90", "--sound-cadence", "half-second"},
     "25000",
     {},
     Found::Track,
     "Sound: 48000 Hz, 2 channels, 32-bit float big-endian, 3.600 s in 8 chunks"},
    {"SixChannels",
     "48000:6:s24be",
     k50Frames,
     "25000",
     {},
     Found::Track,
     "Sound: 48000 Hz, 6 channels, 24-bit big-endian, 2.000 s in 50 chunks"},
    {"FloatAt44100And2997",
     "44100:2:f32le",
     {"--frames", "30"},
     "29970",
     {},
     Found::Track,
     "Sound: 44100 Hz, 2 channels, 32-bit float little-endian, 1.001 s in 30 chunks"},
    {"LeadingTimecodeSample",
     "48000:2:s16be",
     {"--frames", "50", "--timecode"},
     "25000",
     {},
     Found::Track,
     "Sound: 48000 Hz, 2 channels, 16-bit big-endian, 2.000 s in 50 chunks"},
    {"FramesOn4KiBSteps",
     "48000:2:s16le",
     {"--frames", "50", "--pad", "4096"},
     "25000",
     {},
     Found::Track,
     "Sound: 48000 Hz, 2 channels, 16-bit little-endian, 2.000 s in 50 chunks"},
    // Zeros before the first chunk, longer than any chunk (a hole of 64 MiB stands for one of
    // 16 GiB: the same path, far faster): a hole, not sound.
    {"BehindAHole",
     "48000:2:s16be",
     {"--frames", "50", "--gap-before", "67108864"},
     "25000",
     {},
     Found::Track,
     "Sound: 48000 Hz, 2 channels, 16-bit big-endian, 2.000 s in 50 chunks"},
    {"TheFormatStated",
     "48000:2:s16be",
     k50Frames,
     "25000",
     {"--sound", "48000:2:s16be"},
     Found::Track,
     "Sound: 48000 Hz, 2 channels, 16-bit big-endian, 2.000 s in 50 chunks"},
    {"SearchTurnedOff", "48000:2:s16be", k50Frames, "25000", {"--no-sound"}, Found::Silent, ""},
    // A chunk's size of random bytes between frames: room for sound, but no sound.
    {"RandomBytesTheSizeOfAChunk",
     "",
     {"--frames", "100", "--junk-bytes", "7680"},
     "25000",
     {},
     Found::NoneAdded,
     ""},
    {"FramesBackToBack",
     "",
     {"--frames", "20", "--junk-bytes", "0"},
     "25000",
     {},
     Found::Silent,
     ""},
    {"AFewBytesBetweenFrames",
     "",
     {"--frames", "20", "--junk-bytes", "100"},
     "25000",
     {},
     Found::Silent,
     ""},
};

// The sound a movie must hold.
struct ExpectedSound {
    int rate = 0;
    int channels = 0;
    std::string rawFormat;    // "s24le"
    std::string hash;         // "MD5:<hex>" of its samples, in order
    double chunkSeconds = 0;  // the longest chunk's
};

// RATE:CHANNELS:FORMAT, with what the take's chunks hold.
ExpectedSound SoundOf(const std::string& value, const TakeWithSound& take) {
    ExpectedSound sound;
    const std::size_t first = value.find(':');
    const std::size_t second = value.find(':', first + 1);
    sound.rate = std::stoi(value.substr(0, first));
    sound.channels = std::stoi(value.substr(first + 1, second - first - 1));
    sound.rawFormat = value.substr(second + 1);
    sound.hash = "MD5:" + Md5Hex(take.sound);
    const int bytesPerFrame = sound.channels * std::stoi(sound.rawFormat.substr(1, 2)) / 8;
    for (const Frame& chunk : take.soundChunks) {
        sound.chunkSeconds =
            std::max(sound.chunkSeconds,
                     static_cast<double>(chunk.end - chunk.start) / bytesPerFrame / sound.rate);
    }
    return sound;
}

// The movie's one sound track holds the sound, from time 0, and lasts as long as the pictures
// within a chunk; a reference movie is read through its data reference.
void ExpectSoundTrack(const fs::path& movie, const ProbeReport& report, bool selfContained,
                      const ExpectedSound& sound) {
    const std::vector<ProbedStream> tracks = StreamsOfType(report, "audio");
    const std::vector<ProbedStream> pictures = StreamsOfType(report, "video");
    ASSERT_EQ(tracks.size(), 1u) << report.output;
    ASSERT_EQ(pictures.size(), 1u) << report.output;
    // The size comes from the second frame's header: the bytes after the first are sound.
    EXPECT_EQ(pictures[0].width, 1920);
    EXPECT_EQ(pictures[0].height, 1080);
    EXPECT_EQ(tracks[0].codecName, "pcm_" + sound.rawFormat);
    EXPECT_EQ(tracks[0].sampleRate, sound.rate);
    EXPECT_EQ(tracks[0].channels, sound.channels);
    EXPECT_EQ(tracks[0].startTime, 0.0);
    EXPECT_LE(std::abs(tracks[0].duration - pictures[0].duration), sound.chunkSeconds + 1e-6)
        << "sound " << tracks[0].duration << " s, pictures " << pictures[0].duration << " s";
    EXPECT_EQ(DecodedSoundHash(movie, sound.rawFormat, !selfContained), sound.hash);
}

std::vector<std::string> FrameHashes(const fs::path& source, const std::vector<Frame>& frames) {
    std::vector<std::string> hashes;
    for (const Frame& frame : frames) {
        hashes.push_back(DataHashOfRange(source, frame.start, frame.end - frame.start));
    }
    return hashes;
}

// The run's arguments: its options, -s for a self-contained movie, and the movie's path.
std::vector<std::string> ToolArguments(const std::vector<std::string>& options, const char* fps,
                                       bool selfContained, const std::string& movie) {
    std::vector<std::string> arguments = options;
    if (selfContained) {
        arguments.push_back("-s");
    }
    arguments.insert(arguments.end(), {"2048", "1152", fps, "take.mov", movie});
    return arguments;
}

std::string MovieName(bool selfContained) {
    return selfContained ? "take-self.mov" : "take-ref.mov";
}

ProbeReport ProbeRescued(const fs::path& movie, bool selfContained) {
    return selfContained ? ProbeMovieWithDefaults(movie) : ProbeMovie(movie);
}

class GeneratedSoundTake : public testing::TestWithParam<GeneratedTake> {};

TEST_P(GeneratedSoundTake, GetsTheSoundPutInOrNoneAndSaysSo) {
    const GeneratedTake& c = GetParam();
    const TempDir dir;
    const fs::path source = dir / "take.mov";
    const std::string soundValue = c.sound;
    std::vector<std::string> options = c.generator;
    if (!soundValue.empty()) {
        options.insert(options.end(), {"--sound", soundValue, "--frame-rate", c.fps});
    }
    const TakeWithSound take = GenerateDamagedMovieWithSound(source, options);
    const std::uint64_t size = fs::file_size(source);
    for (const bool selfContained : {false, true}) {
        SCOPED_TRACE(selfContained ? "self-contained" : "reference");
        const std::string movie = MovieName(selfContained);
        const ProgramResult run = RunToolKeepingErrors(
            dir.path(), ToolArguments(c.toolOptions, c.fps, selfContained, movie));
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        const std::string soundLine =
            c.found == Found::Track ? std::string(c.soundLine) + "\n" : "";
        EXPECT_EQ(run.output,
                  Opening("take.mov", movie, 2048, 1152, std::stod(c.fps) / 1000, selfContained) +
                      Progress(take.frames, size) + soundLine);
        if (c.found == Found::NoneAdded) {
            EXPECT_TRUE(run.errors.starts_with(kNoneAdded)) << run.errors;
            EXPECT_EQ(run.errors.find('\n'), run.errors.size() - 1) << run.errors;
        } else {
            EXPECT_EQ(run.errors, "");
        }

        const ProbeReport report = ProbeRescued(dir / movie, selfContained);
        ASSERT_TRUE(report.ok) << report.output;
        EXPECT_EQ(VideoPacketHashes(report), FrameHashes(source, take.frames));
        if (c.found == Found::Track) {
            ExpectSoundTrack(dir / movie, report, selfContained, SoundOf(c.sound, take));
        } else {
            EXPECT_EQ(StreamsOfType(report, "audio").size(), 0u) << report.output;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, GeneratedSoundTake, testing::ValuesIn(kGeneratedTakes),
                         [](const testing::TestParamInfo<GeneratedTake>& info) {
                             return std::string(info.param.name);
                         });

// The format words of the Sound line for ffmpeg's raw format ("s24le").
std::string FormatWords(const std::string& rawFormat) {
    return rawFormat.substr(1, 2) + "-bit" + (rawFormat[0] == 'f' ? " float" : "") +
           (rawFormat.ends_with("be") ? " big-endian" : " little-endian");
}

struct MuxedTakeCase {
    const char* name;
    MuxedSound sound;
    int frames;
    const char* fps;
    // Zero bytes after the take's last chunk: a card's file made long before the take filled it.
    std::uint64_t zerosAfter = 0;
};

// Tones of their own per channel, as ffmpeg lays out a camera's take.
const MuxedTakeCase kMuxedTakes[] = {
    {"Stereo24BitAt2997",
     {"s24le", 48000, "stereo", 1601, "0.5*sin(2*PI*440*t)|0.5*sin(2*PI*660*t)"},
     61,
     "29970"},
    {"Mono16BitBigEndianAt25", {"s16be", 48000, "mono", 1920, "0.5*sin(2*PI*440*t)"}, 50, "25000"},
    {"SixChannels32BitAt25",
     {"s32le", 48000, "5.1", 1920,
      "0.5*sin(2*PI*440*t)|0.5*sin(2*PI*660*t)|0.5*sin(2*PI*880*t)|0.5*sin(2*PI*1100*t)|"
      "0.5*sin(2*PI*1320*t)|0.5*sin(2*PI*1540*t)"},
     50,
     "25000"},
    {"Stereo24BitAt2997ThenZerosToTheFilesEnd",
     {"s24le", 48000, "stereo", 1601, "0.5*sin(2*PI*440*t)|0.5*sin(2*PI*660*t)"},
     61,
     "29970",
     20 << 20},
    {"Mono16BitAt25ThenZeros",
     {"s16be", 48000, "mono", 1920, "0.5*sin(2*PI*440*t)"},
     50,
     "25000",
     100000},
};

// Rescues the muxed take on the card into a movie of that kind: the run ends cleanly with the
// frames' report and soundLines, and the movie holds every frame. The movie's probe report, for
// its sound to be checked.
ProbeReport RescueMuxedTake(const TempDir& card, const char* fps, bool selfContained,
                            const MuxedTake& take, const std::string& soundLines) {
    const std::string movie = MovieName(selfContained);
    const ProgramResult run =
        RunToolKeepingErrors(card.path(), ToolArguments({}, fps, selfContained, movie));
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    const std::string ending = Report(take.frameHashes.size()) + soundLines;
    EXPECT_TRUE(run.output.ends_with(ending)) << run.output << "should end with\n" << ending;
    EXPECT_EQ(run.errors, "");
    const ProbeReport report = ProbeRescued(card / movie, selfContained);
    if (report.ok) {
        EXPECT_EQ(VideoPacketHashes(report), take.frameHashes);
    }
    return report;
}

TEST(SoundTake, TakesAnotherMuxerLaidOutGetTheirSound) {
    for (const MuxedTakeCase& c : kMuxedTakes) {
        SCOPED_TRACE(c.name);
        const TempDir card;
        MuxedTake take;
        ASSERT_NO_FATAL_FAILURE(MakeMuxedTake(card / "take.mov", c.sound, take, c.frames, c.fps));
        fs::resize_file(card / "take.mov", fs::file_size(card / "take.mov") + c.zerosAfter);
        const ExpectedSound sound{c.sound.rate, take.soundChannels, c.sound.rawFormat,
                                  take.soundHash, 2.0 * c.sound.samplesPerPacket / c.sound.rate};
        const int channels = sound.channels;
        const std::string soundLine =
            Line("Sound: %d Hz, %d channel%s, %s, %.3f s in %lld chunks\n", sound.rate, channels,
                 channels == 1 ? "" : "s", FormatWords(sound.rawFormat).c_str(),
                 static_cast<double>(take.soundSampleFrames) / sound.rate,
                 static_cast<long long>(take.soundChunks));
        for (const bool selfContained : {false, true}) {
            SCOPED_TRACE(selfContained ? "self-contained" : "reference");
            const ProbeReport report = RescueMuxedTake(card, c.fps, selfContained, take, soundLine);
            ASSERT_TRUE(report.ok) << report.output;
            ExpectSoundTrack(card / MovieName(selfContained), report, selfContained, sound);
        }
    }
}

struct CameraLayoutCase {
    const char* name;
    std::vector<MuxedSound> sounds;
    int frames;
    const char* fps;
    const char* rawFormat;
    std::vector<std::string> soundLines;  // on standard output, after the report
};

// A tone of its own for each track (and channel).
std::string Tones(int first, int count) {
    std::vector<std::string> tones;
    for (int i = 0; i < count; ++i) {
        tones.push_back("0.5*sin(2*PI*" + std::to_string(330 + 110 * (first + i)) + "*t)");
    }
    return count == 1 ? tones[0] : tones[0] + "|" + tones[1];
}

MuxedSound Mono(const char* rawFormat, int samples, int pitch) {
    return {rawFormat, 48000, "mono", samples, Tones(pitch, 1)};
}

// Layouts cameras write every day, muxed by ffmpeg: each channel its own track, sound that begins
// late or ends early, a first second of digital silence. Each track of the movie holds its own
// sound sample for sample, in the order the camera wrote them; sound that began late is preceded
// by silence to within a frame of its start.
TEST(SoundTake, EachTrackAndWhereItBeginsAsTheCameraWroteThem) {
    const std::string kSilentSecond = "if(lt(t\\,1)\\,0\\,0.5*sin(2*PI*440*t))";
    MuxedSound late = Mono("s16be", 1920, 0);
    late.startSeconds = 1;
    MuxedSound early = Mono("s16be", 1920, 0);
    early.seconds = 2;
    const CameraLayoutCase kCases[] = {
        {"TwoMono24BitTracks",
         {Mono("s24le", 1601, 0), Mono("s24le", 1601, 1)},
         61,
         "29970",
         "s24le",
         // ffmpeg's first chunk of each track holds two packets: each its own chunk here.
         {"Sound track 1: 48000 Hz, 1 channel, 24-bit little-endian, 2.068 s in 62 chunks\n",
          "Sound track 2: 48000 Hz, 1 channel, 24-bit little-endian, 2.068 s in 62 chunks\n"}},
        {"FourMonoTracks",
         {Mono("s16le", 1920, 0), Mono("s16le", 1920, 1), Mono("s16le", 1920, 2),
          Mono("s16le", 1920, 3)},
         50,
         "25000",
         "s16le",
         {"Sound track 1: 48000 Hz, 1 channel, 16-bit little-endian, 2.000 s in 50 chunks\n",
          "Sound track 2: 48000 Hz, 1 channel, 16-bit little-endian, 2.000 s in 50 chunks\n",
          "Sound track 3: 48000 Hz, 1 channel, 16-bit little-endian, 2.000 s in 50 chunks\n",
          "Sound track 4: 48000 Hz, 1 channel, 16-bit little-endian, 2.000 s in 50 chunks\n"}},
        {"TwoStereoTracks",
         {{"s24le", 48000, "stereo", 1920, Tones(0, 2)},
          {"s24le", 48000, "stereo", 1920, Tones(2, 2)}},
         50,
         "25000",
         "s24le",
         {"Sound track 1: 48000 Hz, 2 channels, 24-bit little-endian, 2.000 s in 50 chunks\n",
          "Sound track 2: 48000 Hz, 2 channels, 24-bit little-endian, 2.000 s in 50 chunks\n"}},
        {"SoundEndsEarly",
         {early},
         75,
         "25000",
         "s16be",
         {"Sound: 48000 Hz, 1 channel, 16-bit big-endian, 2.000 s in 50 chunks\n"}},
        {"SoundBeginsLate",
         {late},
         75,
         "25000",
         "s16be",
         {"Sound: 48000 Hz, 1 channel, 16-bit big-endian, 2.000 s in 50 chunks, from 1.000 s\n"}},
        {"TheFirstSecondSilent",
         {{"s16be", 48000, "mono", 1920, kSilentSecond}},
         75,
         "25000",
         "s16be",
         {"Sound: 48000 Hz, 1 channel, 16-bit big-endian, 3.000 s in 75 chunks\n"}},
    };
    for (const CameraLayoutCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const TempDir card;
        MuxedTake take;
        std::vector<MuxedTrack> tracks;
        ASSERT_NO_FATAL_FAILURE(
            MakeMuxedTakeWithTracks(card / "take.mov", c.sounds, take, tracks, c.frames, c.fps));
        std::string soundLines;
        for (const std::string& line : c.soundLines) {
            soundLines += line;
        }
        for (const bool selfContained : {false, true}) {
            SCOPED_TRACE(selfContained ? "self-contained" : "reference");
            const std::string movie = MovieName(selfContained);
            const ProbeReport report =
                RescueMuxedTake(card, c.fps, selfContained, take, soundLines);
            ASSERT_TRUE(report.ok) << report.output;
            ASSERT_EQ(StreamsOfType(report, "audio").size(), tracks.size()) << report.output;
            for (std::size_t t = 0; t < tracks.size(); ++t) {
                SCOPED_TRACE("track " + std::to_string(t + 1));
                const std::vector<std::uint8_t> rescued = DecodedSoundBytes(
                    card / movie, c.rawFormat, !selfContained, static_cast<int>(t));
                const std::vector<std::uint8_t>& put = tracks[t].samples;
                ASSERT_GE(rescued.size(), put.size());
                const std::size_t silence = rescued.size() - put.size();
                EXPECT_TRUE(std::equal(put.begin(), put.end(), rescued.begin() + silence));
                EXPECT_TRUE(std::all_of(rescued.begin(), rescued.begin() + silence,
                                        [](std::uint8_t b) { return b == 0; }));
                const int frameBytes = tracks[t].channels * std::stoi(c.rawFormat + 1) / 8;
                const double start = static_cast<double>(silence) / frameBytes / 48000;
                EXPECT_NEAR(start, tracks[t].startTime, 1000.0 / std::stod(c.fps) + 1e-6);
            }
        }
    }
}

// A take whose sound never falls silent: every chunk's 16-bit big-endian stereo samples
// rewritten to a tone of each channel's own pitch around a quarter of full scale, so that no
// sample, and no byte of their high halves, is zero. Returns the sound put in.
std::vector<std::uint8_t> WithoutZeros(std::vector<std::uint8_t>& file, const TakeWithSound& take) {
    std::vector<std::uint8_t> sound;
    std::size_t sample = 0;
    for (const Frame& chunk : take.soundChunks) {
        for (std::uint64_t at = chunk.start; at < chunk.end; at += 2, ++sample) {
            const double pitch = sample % 2 == 0 ? 440.0 : 660.0;
            const double time = static_cast<double>(sample / 2) / 48000;
            const auto value = static_cast<std::uint16_t>(
                0x2000 + std::lround(0x1000 * std::sin(2 * M_PI * pitch * time)));
            file[at] = static_cast<std::uint8_t>(value >> 8);
            file[at + 1] = static_cast<std::uint8_t>(value & 0xFF);
            sound.insert(sound.end(), {file[at], file[at + 1]});
        }
    }
    return sound;
}

struct LostSoundCase {
    const char* name;
    bool zerosInTake;
    const char* soundLine;
};

// One chunk amid the sound gets a stray byte, so that it is no whole number of sample frames: its
// sound is lost, said in an ERROR line, and silence of its length takes its place, made of the
// zeros the take holds (its sine begins at zero), so that the chunks after it keep their time.
// A take without a zero byte to make silence of says that what follows runs early.
TEST(SoundTake, LostSoundBecomesSilenceOfItsLength) {
    const LostSoundCase kCases[] = {
        {"ZerosInTheTake", true,
         "Sound: 48000 Hz, 2 channels, 16-bit big-endian, 2.000 s in 49 chunks\n"},
        {"NoZerosInTheTake", false,
         "Sound: 48000 Hz, 2 channels, 16-bit big-endian, 1.960 s in 49 chunks\n"},
    };
    constexpr std::size_t kLostChunk = 20;
    for (const LostSoundCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        const fs::path source = dir / "take.mov";
        TakeWithSound take =
            GenerateDamagedMovieWithSound(source, {"--frames", "50", "--sound", "48000:2:s16be"});
        std::vector<std::uint8_t> file = ReadFileBytes(source);
        const std::vector<std::uint8_t> sound =
            c.zerosInTake ? take.sound : WithoutZeros(file, take);
        const Frame lost = take.soundChunks[kLostChunk];
        file.insert(file.begin() + static_cast<std::ptrdiff_t>(lost.end), 0x55);
        WriteFileBytes(source, file);
        for (Frame& frame : take.frames) {
            frame.start += frame.start >= lost.end ? 1 : 0;
            frame.end += frame.end > lost.end ? 1 : 0;
        }
        // The sound the movie holds: silence in place of the lost chunk, or nothing.
        const auto lostAt = static_cast<std::ptrdiff_t>(kLostChunk * (lost.end - lost.start));
        std::vector<std::uint8_t> expected(sound.begin(), sound.begin() + lostAt);
        if (c.zerosInTake) {
            expected.insert(expected.end(), lost.end - lost.start, 0);
        }
        expected.insert(expected.end(), sound.begin() + lostAt + (lost.end - lost.start),
                        sound.end());
        const std::string early =
            c.zerosInTake ? ""
                          : Line(
                                "Sound: no silence could take the place of the sound lost at "
                                "file position %llu: the sound after it runs early\n",
                                static_cast<unsigned long long>(lost.start));
        for (const bool selfContained : {false, true}) {
            SCOPED_TRACE(selfContained ? "self-contained" : "reference");
            const std::string movie = MovieName(selfContained);
            const ProgramResult run =
                RunToolKeepingErrors(dir.path(), ToolArguments({}, "25000", selfContained, movie));
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_EQ(run.output,
                      Opening("take.mov", movie, 2048, 1152, 25, selfContained) +
                          ProgressLines(take.frames, file.size()) +
                          Line("ERROR:  Could not add 1 chunks of sound to the movie, first at "
                               "file position %llu\n",
                               static_cast<unsigned long long>(lost.start)) +
                          Report(take.frames.size()) + c.soundLine);
            EXPECT_EQ(run.errors, early);
            const ProbeReport report = ProbeRescued(dir / movie, selfContained);
            ASSERT_TRUE(report.ok) << report.output;
            EXPECT_EQ(VideoPacketHashes(report), FrameHashes(source, take.frames));
            EXPECT_EQ(DecodedSoundHash(dir / movie, "s16be", !selfContained),
                      "MD5:" + Md5Hex(expected));
        }
    }
}

// A --sound value that names no format is a usage error: nothing is read or written.
// With both streams sent to one file (`>log 2>&1`), a line on standard error lands between the
// lines on standard output, never inside one: standard output is flushed before it.
TEST(SoundTake, ALineOnStandardErrorNeverLandsInsideAProgressLine) {
    const TempDir dir;
    const fs::path source = dir / "take.mov";
    GenerateDamagedMovieWithSound(source, {"--frames", "200", "--junk-bytes", "7680"});
    const std::vector<std::string> arguments = ToolArguments({}, "25000", false, "take-new.mov");
    const ProgramResult apart = RunToolKeepingErrors(dir.path(), arguments);
    ASSERT_TRUE(apart.errors.starts_with(kNoneAdded)) << apart.errors;
    fs::remove(dir / "take-new.mov");

    const ProgramResult together =
        RunTool(dir.path(), arguments, {"sh", "-c", "exec \"$@\" >both.log 2>&1", "sh"});
    ASSERT_EQ(together.exitCode, 0);
    const std::vector<std::uint8_t> bytes = ReadFileBytes(dir / "both.log");
    const std::string both(bytes.begin(), bytes.end());
    const std::size_t at = both.find(apart.errors);
    ASSERT_NE(at, std::string::npos) << both;
    EXPECT_TRUE(at == 0 || both[at - 1] == '\n') << both.substr(at > 80 ? at - 80 : 0, 200);
    EXPECT_EQ(both.substr(0, at) + both.substr(at + apart.errors.size()), apart.output);
}

TEST(SoundTake, AMalformedSoundFormatIsAUsageError) {
    const char* const kMalformed[] = {
        "48000:2",       "48000:2:s16", "48000:two:s16be", "48000:2:u8",
        "48000:0:s16be", "0:2:s16be",   "48000:2:s16be:",  ""};
    for (const char* value : kMalformed) {
        SCOPED_TRACE(value);
        const TempDir dir;
        GenerateDamagedMovie(dir / "take.mov", {"--frames", "3"});
        const ProgramResult run = RunToolKeepingErrors(
            dir.path(), {"--sound", value, "2048", "1152", "25000", "take.mov"});
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.output, "");
        EXPECT_TRUE(run.errors.ends_with(kUsageLine)) << run.errors;
        EXPECT_EQ(EntryNames(dir.path()), std::set<std::string>{"take.mov"});
    }
}

}  // namespace
