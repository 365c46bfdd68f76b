// A sound track beside the video, in a reference movie and in a self-contained one, made through
// the movie writer over this runtime: ffmpeg must decode sample for sample the PCM that lay
// between the frames, from time 0 for as long as the chunks last; GStreamer and MPlayer must
// decode the same from the self-contained movie; the sound description must be the one ffmpeg's
// own muxer writes for that format wherever it writes the same version.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "movie/quicktime_movie.h"
#include "tests/support/ffprobe_report.h"
#include "tests/support/md5.h"
#include "tests/support/player_demuxers.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_files.h"

namespace tarnwick::test {
namespace {

namespace fs = std::filesystem;

constexpr OSType kVXHD = FourCharCode('V', 'X', 'H', 'D');
constexpr std::uint16_t kVideoTimeScale = 30000;
constexpr std::int32_t kFrameDuration = 1001;
constexpr auto kInteger = SampleEncoding::Integer;
constexpr auto kFloat = SampleEncoding::Float;

struct SoundCase {
    const char* name;
    SoundFormat format;
    const char* rawFormat;    // ffmpeg's name for the source's own sample layout
    const char* codecName;    // what ffprobe calls the stream's codec
    const char* ffmpegCodec;  // ffmpeg writes the same description version: compare it; or null
    bool players;             // GStreamer and MPlayer decode the self-contained movie's sound
};

const SoundCase kCases[] = {
    {"Twos16BitBigEndian", {48000, 2, 2, kInteger, true}, "s16be", "pcm_s16be", "pcm_s16be", false},
    {"Sowt16BitLittleEndian",
     {48000, 2, 2, kInteger, false},
     "s16le",
     "pcm_s16le",
     "pcm_s16le",
     true},
    {"Lpcm24BitLittleEndian", {48000, 2, 3, kInteger, false}, "s24le", "pcm_s24le", nullptr, true},
    {"Lpcm24BitBigEndian", {48000, 2, 3, kInteger, true}, "s24be", "pcm_s24be", nullptr, false},
    {"Lpcm32BitFloatLittleEndian",
     {48000, 2, 4, kFloat, false},
     "f32le",
     "pcm_f32le",
     nullptr,
     true},
    {"Lpcm32BitIntegerBigEndian",
     {44100, 2, 4, kInteger, true},
     "s32be",
     "pcm_s32be",
     nullptr,
     false},
    {"SixChannels24BitLittleEndian",
     {48000, 6, 3, kInteger, false},
     "s24le",
     "pcm_s24le",
     nullptr,
     true},
    {"Lpcm24BitLittleEndianAt96kHz",
     {96000, 2, 3, kInteger, false},
     "s24le",
     "pcm_s24le",
     "pcm_s24le",
     false},
};

// Sample frames of sound before each frame, as a camera at 29.97 frames a second lays them at
// 48 kHz: chunk sizes differ, so frames start off the 4-byte grid.
const std::uint32_t kChunkFrames[] = {1601, 1602, 1601, 1602, 1601};
// The frames' sizes, odd too.
const std::uint32_t kFrameSizes[] = {1001, 998, 1203, 777, 1500};

// A sine of its own pitch on every channel, as the source stores it, and the same as 32-bit
// little-endian samples (integers scaled to the full 32 bits), the players' common format.
struct Sound {
    std::vector<std::uint8_t> stored;
    std::vector<std::uint8_t> decoded32;
};

void PutBytes(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes, bool bigEndian) {
    for (int i = 0; i < bytes; ++i) {
        const int shift = 8 * (bigEndian ? bytes - 1 - i : i);
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

void AppendSine(Sound& sound, const SoundFormat& format, std::uint64_t firstFrame,
                std::uint32_t frames) {
    const int bytes = format.bytesPerSample;
    for (std::uint64_t n = firstFrame; n < firstFrame + frames; ++n) {
        for (int channel = 0; channel < format.channels; ++channel) {
            const double pitch = 220.0 * (channel + 1);
            const double x =
                0.8 * std::sin(2 * M_PI * pitch * static_cast<double>(n) / format.rate);
            std::uint32_t stored = 0;
            std::uint32_t wide = 0;
            if (format.encoding == kFloat) {
                const float f = static_cast<float>(x);
                std::memcpy(&stored, &f, sizeof stored);
                wide = stored;
            } else {
                const double full = std::ldexp(1.0, 8 * bytes - 1) - 1;
                const auto value = static_cast<std::int32_t>(std::lround(x * full));
                stored = static_cast<std::uint32_t>(value);
                wide = stored << (32 - 8 * bytes);
            }
            PutBytes(sound.stored, stored, bytes, format.bigEndian);
            PutBytes(sound.decoded32, wide, 4, false);
        }
    }
}

struct Piece {
    std::uint64_t start, end;
};

// The damaged take: a chunk of sound, then a frame, five times over.
struct Take {
    Sound sound;
    std::vector<Piece> chunks;
    std::vector<Piece> frames;
};

Take WriteTake(const fs::path& path, const SoundFormat& format) {
    Take take;
    std::vector<std::uint8_t> bytes;
    std::uint64_t soundFrames = 0;
    for (std::size_t i = 0; i < std::size(kChunkFrames); ++i) {
        const std::size_t before = take.sound.stored.size();
        AppendSine(take.sound, format, soundFrames, kChunkFrames[i]);
        soundFrames += kChunkFrames[i];
        take.chunks.push_back({bytes.size(), bytes.size() + take.sound.stored.size() - before});
        bytes.insert(bytes.end(), take.sound.stored.begin() + static_cast<std::ptrdiff_t>(before),
                     take.sound.stored.end());
        const std::vector<std::uint8_t> frame =
            PatternBytes(kFrameSizes[i], static_cast<std::uint32_t>(i + 1));
        take.frames.push_back({bytes.size(), bytes.size() + frame.size()});
        bytes.insert(bytes.end(), frame.begin(), frame.end());
    }
    WriteFileBytes(path, bytes);
    return take;
}

// The source's bytes as the tool's reader gives them for a copy.
class FileSamples : public SampleSource {
  public:
    explicit FileSamples(const fs::path& source) : file_(source, std::ios::binary) {}
    SampleRead Read(std::uint64_t start, std::uint64_t end, unsigned char* into) override {
        file_.seekg(static_cast<std::streamoff>(start));
        file_.read(reinterpret_cast<char*>(into), static_cast<std::streamsize>(end - start));
        return file_ ? SampleRead::Read : SampleRead::Unreadable;
    }

  private:
    std::ifstream file_;
};

// Frames and chunks handed over in file order, as the search finds them.
void WriteMovie(const fs::path& movie, const fs::path& source, MovieKind kind,
                const SoundFormat& format, const Take& take) {
    const std::string moviePath = Utf8FromPath(movie);
    const std::string sourcePath = Utf8FromPath(source);
    FileSamples samples(source);
    CQuickTimeMovie writer(kind, &samples);
    ASSERT_TRUE(writer.CreateMovieFile(moviePath.c_str()));
    ASSERT_TRUE(
        writer.AddVideoTrack(1920, 1080, kVXHD, "Vellix HD", kVideoTimeScale, sourcePath.c_str()));
    ASSERT_TRUE(writer.AddSoundTrack(format, sourcePath.c_str()));
    for (std::size_t i = 0; i < take.frames.size(); ++i) {
        EXPECT_EQ(writer.AddSoundChunk(0, take.chunks[i].start, take.chunks[i].end),
                  FramePlacement::Placed);
        EXPECT_EQ(writer.AddFrame(take.frames[i].start, take.frames[i].end, kFrameDuration),
                  FramePlacement::Placed);
    }
    EXPECT_EQ(writer.Close(CQuickTimeMovie::OldMovie::Replace),
              CQuickTimeMovie::StoreResult::Stored);
}

// ffprobe finds the video with every frame, and the sound stream of the format from time 0 for
// as long as the chunks last; ffmpeg decodes the very samples that lay in the source.
void ExpectMovieReads(const fs::path& movie, const fs::path& source, const SoundCase& c,
                      const Take& take) {
    const ProbeReport report = ProbeMovie(movie);
    ASSERT_TRUE(report.ok) << report.output;
    ASSERT_EQ(report.streams.size(), 2u) << report.output;
    EXPECT_EQ(report.streams[0].codecTagString, "VXHD");
    const ProbedStream& sound = report.streams[1];
    EXPECT_EQ(sound.codecType, "audio");
    EXPECT_EQ(sound.codecName, c.codecName);
    EXPECT_EQ(sound.sampleRate, c.format.rate);
    EXPECT_EQ(sound.channels, c.format.channels);
    EXPECT_EQ(sound.timeBase, "1/" + std::to_string(c.format.rate));
    EXPECT_EQ(sound.startPts, 0);
    const auto frameBytes = static_cast<std::uint64_t>(c.format.BytesPerFrame());
    EXPECT_EQ(sound.durationTs, static_cast<std::int64_t>(take.sound.stored.size() / frameBytes));
    std::vector<std::string> videoHashes;
    for (const ProbedPacket& packet : report.packets) {
        if (packet.streamIndex == 0) {
            videoHashes.push_back(packet.dataHash);
        }
    }
    ASSERT_EQ(videoHashes.size(), take.frames.size());
    for (std::size_t i = 0; i < take.frames.size(); ++i) {
        EXPECT_EQ(videoHashes[i], DataHashOfRange(source, take.frames[i].start,
                                                  take.frames[i].end - take.frames[i].start))
            << "frame " << i;
    }
    const DecodedSound decoded = DecodeSound(movie, c.rawFormat);
    ASSERT_TRUE(decoded.ok) << decoded.output;
    EXPECT_EQ(decoded.size, take.sound.stored.size());
    EXPECT_EQ(decoded.hash, "MD5:" + Md5Hex(take.sound.stored));
}

void ExpectPlayersDecode(const fs::path& movie, const SoundCase& c, const Take& take) {
    const std::string missing = MissingPlayerDemuxer();
    ASSERT_EQ(missing, "") << "this test needs " << missing;
    const DecodedSampleFormat format = c.format.encoding == kFloat
                                           ? DecodedSampleFormat::Float32LE
                                           : DecodedSampleFormat::Integer32LE;
    const std::string expected = "MD5:" + Md5Hex(take.sound.decoded32);
    const DumpedStream gstreamer = DecodeSoundWithQtdemux(movie, format);
    EXPECT_TRUE(gstreamer.ok) << gstreamer.output;
    EXPECT_EQ(gstreamer.hash, expected) << "GStreamer";
    const DumpedStream mplayer = DecodeSoundWithMplayer(movie, c.format.channels, format);
    EXPECT_TRUE(mplayer.ok) << mplayer.output;
    EXPECT_EQ(mplayer.hash, expected) << "MPlayer";
}

// The sound description's bytes in a stored movie whose last sample description is the sound
// media's, with its size field blanked (ffmpeg's carries a channel layout atom after the fields).
std::vector<std::uint8_t> SoundDescriptionFields(const fs::path& movie) {
    const std::vector<std::uint8_t> bytes = ReadFileBytes(movie);
    const std::string text(bytes.begin(), bytes.end());
    const std::size_t stsd = text.rfind("stsd");
    if (stsd == std::string::npos || stsd + 24 > bytes.size()) {
        return {};
    }
    const std::size_t entry = stsd + 12;
    const std::size_t version = (bytes[entry + 16] << 8) | bytes[entry + 17];
    const std::size_t size = version == 2 ? 72 : 36;
    std::vector<std::uint8_t> fields(
        bytes.begin() + static_cast<std::ptrdiff_t>(entry),
        bytes.begin() + static_cast<std::ptrdiff_t>(std::min(entry + size, bytes.size())));
    std::fill_n(fields.begin(), 4, 0);
    return fields;
}

void ExpectDescriptionAsFfmpegWritesIt(const fs::path& movie, const fs::path& dir,
                                       const SoundCase& c) {
    const fs::path theirs = dir / "ffmpeg.mov";
    const ProgramResult run = RunProgram({"ffmpeg", "-v", "error", "-nostdin", "-f", "lavfi", "-i",
                                          "sine=sample_rate=" + std::to_string(c.format.rate), "-t",
                                          "0.1", "-ac", std::to_string(c.format.channels), "-c:a",
                                          c.ffmpegCodec, Utf8FromPath(theirs)});
    ASSERT_EQ(run.exitCode, 0);
    const std::vector<std::uint8_t> ours = SoundDescriptionFields(movie);
    ASSERT_FALSE(ours.empty());
    EXPECT_EQ(ours, SoundDescriptionFields(theirs));
}

class SoundTrack : public testing::TestWithParam<SoundCase> {};

TEST_P(SoundTrack, DecodesToThePCMBetweenTheFramesInBothKindsOfMovie) {
    const SoundCase& c = GetParam();
    TempDir dir;
    const fs::path source = dir / "take.mov";
    const Take take = WriteTake(source, c.format);
    const fs::path reference = dir / "take-new.mov";
    const fs::path selfContained = dir / "take-self.mov";
    WriteMovie(reference, source, MovieKind::Reference, c.format, take);
    WriteMovie(selfContained, source, MovieKind::SelfContained, c.format, take);
    {
        SCOPED_TRACE("reference movie");
        ExpectMovieReads(reference, source, c, take);
    }
    if (c.ffmpegCodec != nullptr) {
        ExpectDescriptionAsFfmpegWritesIt(reference, dir.path(), c);
    }
    // The self-contained movie needs no source: it reads the same with the source gone.
    const fs::path moved = dir / "moved.mov";
    fs::rename(source, moved);
    {
        SCOPED_TRACE("self-contained movie");
        ExpectMovieReads(selfContained, moved, c, take);
    }
    if (c.players) {
        ExpectPlayersDecode(selfContained, c, take);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, SoundTrack, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<SoundCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace tarnwick::test
