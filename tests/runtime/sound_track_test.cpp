// Sound tracks beside the video, in a reference movie and in a self-contained one, made through
// the movie writer over this runtime: ffmpeg must decode sample for sample the PCM that lay
// between the frames, each track its own chunks, from time 0 for as long as they last; GStreamer
// and MPlayer must decode the same from the self-contained movie; the sound description must be
// the one ffmpeg's own muxer writes for that format wherever it writes the same version. Several
// tracks (a camera's channels, each a track whose chunks alternate with the others') each get a
// track header of their own, as the QuickTime File Format has them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "atoms/atom_reader.h"
#include "movie/quicktime_movie.h"
#include "tests/support/atom_bytes.h"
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

// A sine of its own pitch on every channel (on every channel of the take, counted from
// firstVoice), as the source stores it, and the same as 32-bit little-endian samples (integers
// scaled to the full 32 bits), the players' common format.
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

void AppendSine(Sound& sound, const SoundFormat& format, int firstVoice, std::uint64_t firstFrame,
                std::uint32_t frames) {
    const int bytes = format.bytesPerSample;
    for (std::uint64_t n = firstFrame; n < firstFrame + frames; ++n) {
        for (int channel = 0; channel < format.channels; ++channel) {
            const double pitch = 220.0 * (firstVoice + channel + 1);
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

// A sound track's format, and its names in ffmpeg and ffprobe.
struct TrackFormat {
    SoundFormat format;
    const char* rawFormat;  // ffmpeg's name for the source's own sample layout
    const char* codecName;  // what ffprobe calls the stream's codec
};

// A sound track as it lies in the take.
struct TakeTrack : TrackFormat {
    Sound sound;
    std::vector<Piece> chunks;
};

// The damaged take: a chunk of each sound track in turn, then a frame, five times over.
struct Take {
    std::vector<TakeTrack> tracks;
    std::vector<Piece> frames;
};

Take WriteTake(const fs::path& path, const std::vector<TrackFormat>& formats) {
    Take take;
    for (const TrackFormat& format : formats) {
        take.tracks.push_back({format, {}, {}});
    }
    std::vector<std::uint8_t> bytes;
    std::uint64_t soundFrames = 0;
    for (std::size_t i = 0; i < std::size(kChunkFrames); ++i) {
        int voice = 0;
        for (TakeTrack& track : take.tracks) {
            Sound& sound = track.sound;
            const std::size_t before = sound.stored.size();
            AppendSine(sound, track.format, voice, soundFrames, kChunkFrames[i]);
            voice += track.format.channels;
            track.chunks.push_back({bytes.size(), bytes.size() + sound.stored.size() - before});
            bytes.insert(bytes.end(), sound.stored.begin() + static_cast<std::ptrdiff_t>(before),
                         sound.stored.end());
        }
        soundFrames += kChunkFrames[i];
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
void WriteMovie(const fs::path& movie, const fs::path& source, MovieKind kind, const Take& take) {
    const std::string moviePath = Utf8FromPath(movie);
    const std::string sourcePath = Utf8FromPath(source);
    FileSamples samples(source);
    CQuickTimeMovie writer(kind, &samples);
    ASSERT_TRUE(writer.CreateMovieFile(moviePath.c_str()));
    ASSERT_TRUE(
        writer.AddVideoTrack(1920, 1080, kVXHD, "Vellix HD", kVideoTimeScale, sourcePath.c_str()));
    for (const TakeTrack& track : take.tracks) {
        ASSERT_TRUE(writer.AddSoundTrack(track.format, sourcePath.c_str()));
    }
    for (std::size_t i = 0; i < take.frames.size(); ++i) {
        for (std::size_t t = 0; t < take.tracks.size(); ++t) {
            const Piece& chunk = take.tracks[t].chunks[i];
            EXPECT_EQ(writer.AddSoundChunk(t, chunk.start, chunk.end), FramePlacement::Placed);
        }
        EXPECT_EQ(writer.AddFrame(take.frames[i].start, take.frames[i].end, kFrameDuration),
                  FramePlacement::Placed);
    }
    EXPECT_EQ(writer.Close(CQuickTimeMovie::OldMovie::Replace),
              CQuickTimeMovie::StoreResult::Stored);
}

// ffprobe finds the video with every frame, and after it a sound stream for each track, of its
// format, from time 0 for as long as its chunks last; ffmpeg decodes from each stream the very
// samples of that track that lay in the source.
void ExpectMovieReads(const fs::path& movie, const fs::path& source, const Take& take) {
    const ProbeReport report = ProbeMovie(movie);
    ASSERT_TRUE(report.ok) << report.output;
    ASSERT_EQ(report.streams.size(), 1 + take.tracks.size()) << report.output;
    EXPECT_EQ(report.streams[0].codecTagString, "VXHD");
    for (std::size_t t = 0; t < take.tracks.size(); ++t) {
        SCOPED_TRACE("sound track " + std::to_string(t));
        const TakeTrack& track = take.tracks[t];
        const ProbedStream& sound = report.streams[1 + t];
        EXPECT_EQ(sound.codecType, "audio");
        EXPECT_EQ(sound.codecName, track.codecName);
        EXPECT_EQ(sound.sampleRate, track.format.rate);
        EXPECT_EQ(sound.channels, track.format.channels);
        EXPECT_EQ(sound.timeBase, "1/" + std::to_string(track.format.rate));
        EXPECT_EQ(sound.startPts, 0);
        const auto frameBytes = static_cast<std::uint64_t>(track.format.BytesPerFrame());
        EXPECT_EQ(sound.durationTs,
                  static_cast<std::int64_t>(track.sound.stored.size() / frameBytes));
        EXPECT_EQ(DecodedSoundHash(movie, track.rawFormat, true, static_cast<int>(t)),
                  "MD5:" + Md5Hex(track.sound.stored));
    }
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
}

void ExpectPlayersDecode(const fs::path& movie, const SoundCase& c, const Take& take) {
    const std::string missing = MissingPlayerDemuxer();
    ASSERT_EQ(missing, "") << "this test needs " << missing;
    const DecodedSampleFormat format = c.format.encoding == kFloat
                                           ? DecodedSampleFormat::Float32LE
                                           : DecodedSampleFormat::Integer32LE;
    const std::string expected = "MD5:" + Md5Hex(take.tracks[0].sound.decoded32);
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

// The take's two movies in dir: one that refers to source, one that holds copies of its samples.
struct TakeMovies {
    fs::path reference;
    fs::path selfContained;
};

TakeMovies WriteBothMovies(const TempDir& dir, const fs::path& source, const Take& take) {
    const TakeMovies movies{dir / "take-new.mov", dir / "take-self.mov"};
    WriteMovie(movies.reference, source, MovieKind::Reference, take);
    WriteMovie(movies.selfContained, source, MovieKind::SelfContained, take);
    return movies;
}

class SoundTrack : public testing::TestWithParam<SoundCase> {};

TEST_P(SoundTrack, DecodesToThePCMBetweenTheFramesInBothKindsOfMovie) {
    const SoundCase& c = GetParam();
    TempDir dir;
    const fs::path source = dir / "take.mov";
    const Take take = WriteTake(source, {{c.format, c.rawFormat, c.codecName}});
    const auto [reference, selfContained] = WriteBothMovies(dir, source, take);
    {
        SCOPED_TRACE("reference movie");
        ExpectMovieReads(reference, source, take);
    }
    if (c.ffmpegCodec != nullptr) {
        ExpectDescriptionAsFfmpegWritesIt(reference, dir.path(), c);
    }
    // The self-contained movie needs no source: it reads the same with the source gone.
    const fs::path moved = dir / "moved.mov";
    fs::rename(source, moved);
    {
        SCOPED_TRACE("self-contained movie");
        ExpectMovieReads(selfContained, moved, take);
    }
    if (c.players) {
        ExpectPlayersDecode(selfContained, c, take);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, SoundTrack, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<SoundCase>& info) {
                             return std::string(info.param.name);
                         });

// The track headers of a stored movie, as the QuickTime File Format lays them out: each track's
// id, flags, alternate group and volume, and the movie header's next track id.
struct TrackHeader {
    std::uint32_t id, flags;
    std::uint16_t alternateGroup, volume;
};

struct TrackHeaders {
    std::uint32_t nextTrackId = 0;
    std::vector<TrackHeader> tracks;
};

TrackHeaders StoredTrackHeaders(const fs::path& movie) {
    using namespace tarnwick::atoms;
    const std::vector<std::uint8_t> bytes = ReadFileBytes(movie);
    const AtomReader atoms([&](std::uint64_t offset, char* into, std::size_t count) {
        if (offset > bytes.size() || bytes.size() - offset < count) {
            return false;
        }
        std::memcpy(into, bytes.data() + offset, count);
        return true;
    });
    const auto u16At = [&](std::uint64_t at) {
        return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
    };
    TrackHeaders headers;
    atoms.AnyAtom(0, bytes.size(), 0, [&](const AtomExtent& moov) {
        return moov.type == kMovieAtom && atoms.AnyChild(moov, [&](const AtomExtent& child) {
            if (child.type == kMovieHeaderAtom && child.end >= child.bodyStart + 100) {
                headers.nextTrackId = U32At(bytes, child.bodyStart + 96);
            }
            atoms.AnyChild(child, [&](const AtomExtent& tkhd) {
                if (child.type == kTrackAtom && tkhd.type == kTrackHeaderAtom &&
                    tkhd.end >= tkhd.bodyStart + 38) {
                    const std::uint64_t at = tkhd.bodyStart;
                    headers.tracks.push_back({U32At(bytes, at + 12), U32At(bytes, at) & 0xFFFFFF,
                                              u16At(at + 34), u16At(at + 36)});
                }
                return false;
            });
            return false;
        });
    });
    return headers;
}

// A camera's channels, each a track of its own: the chunks of the tracks alternate between the
// frames. ffmpeg's muxer, given such tracks (-map 1:a -map 2:a), numbers each track header from
// 1 and sets the movie's next track id past the last, at volume 1.0; it also puts the sound
// tracks in one alternate group and enables the first only, as for languages. A camera's tracks
// play together: every track here is enabled, in no alternate group.
struct TracksCase {
    const char* name;
    std::vector<TrackFormat> tracks;
};

const TracksCase kTrackCases[] = {
    {"TwoMono24BitTracks",
     {{{48000, 1, 3, kInteger, false}, "s24le", "pcm_s24le"},
      {{48000, 1, 3, kInteger, false}, "s24le", "pcm_s24le"}}},
    {"FourMonoTracksOfTheirOwnFormats",
     {{{48000, 1, 3, kInteger, false}, "s24le", "pcm_s24le"},
      {{48000, 1, 2, kInteger, true}, "s16be", "pcm_s16be"},
      {{48000, 1, 4, kFloat, false}, "f32le", "pcm_f32le"},
      {{48000, 1, 4, kInteger, true}, "s32be", "pcm_s32be"}}},
    {"TwoStereoTracks",
     {{{48000, 2, 2, kInteger, false}, "s16le", "pcm_s16le"},
      {{48000, 2, 3, kInteger, true}, "s24be", "pcm_s24be"}}},
};

void ExpectTrackHeaders(const fs::path& movie, std::size_t soundTracks) {
    const TrackHeaders headers = StoredTrackHeaders(movie);
    ASSERT_EQ(headers.tracks.size(), 1 + soundTracks);
    EXPECT_EQ(headers.nextTrackId, 2 + soundTracks);
    for (std::size_t t = 0; t < headers.tracks.size(); ++t) {
        SCOPED_TRACE("track " + std::to_string(t));
        const TrackHeader& track = headers.tracks[t];
        EXPECT_EQ(track.id, 1 + t);
        EXPECT_EQ(track.flags, 0xFu);
        EXPECT_EQ(track.alternateGroup, 0);
        EXPECT_EQ(track.volume, t == 0 ? 0 : 0x100);
    }
}

class SoundTracks : public testing::TestWithParam<TracksCase> {};

TEST_P(SoundTracks, EachDecodesToItsOwnChunksInBothKindsOfMovie) {
    const TracksCase& c = GetParam();
    TempDir dir;
    const fs::path source = dir / "take.mov";
    const Take take = WriteTake(source, c.tracks);
    const auto [reference, selfContained] = WriteBothMovies(dir, source, take);
    {
        SCOPED_TRACE("reference movie");
        ExpectMovieReads(reference, source, take);
        ExpectTrackHeaders(reference, take.tracks.size());
    }
    const fs::path moved = dir / "moved.mov";
    fs::rename(source, moved);
    {
        SCOPED_TRACE("self-contained movie");
        ExpectMovieReads(selfContained, moved, take);
        ExpectTrackHeaders(selfContained, take.tracks.size());
    }
}

INSTANTIATE_TEST_SUITE_P(Cameras, SoundTracks, testing::ValuesIn(kTrackCases),
                         [](const testing::TestParamInfo<TracksCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace tarnwick::test
