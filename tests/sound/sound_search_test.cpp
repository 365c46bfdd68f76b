// The take's sound told from the bytes between its frames, laid out as cameras lay it out: a
// chunk per frame (at 29.97 frames a second in the 1602/1601 pattern), a chunk per few frames,
// half-second chunks; with a timecode sample, padding or the movie's own atoms beside them. And
// the bytes that must give no sound: noise, silence, a few bytes of padding, a wrong statement.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "sound/sound_search.h"

namespace {

using Outcome = FoundSound::Outcome;

constexpr SoundFormat S16BigStereo48k{48000, 2, 2, SampleEncoding::Integer, true};
constexpr SoundFormat S16LittleMono48k{48000, 1, 2, SampleEncoding::Integer, false};
constexpr SoundFormat S24LittleStereo48k{48000, 2, 3, SampleEncoding::Integer, false};
constexpr SoundFormat S32BigSixChannels48k{48000, 6, 4, SampleEncoding::Integer, true};
constexpr SoundFormat F32LittleStereo44k{44100, 2, 4, SampleEncoding::Float, false};
constexpr SoundFormat S24BigStereo96k{96000, 2, 3, SampleEncoding::Integer, true};

// A tone swings around zero, or around a quarter of full scale (a recorder's offset: no sample
// is zero, and read as floats the high bytes make every sample tiny).
// Filler is no sound however its stretches are sized: bytes of 0xFF, a repeated DEADBEEF, a 16-bit
// ramp, a pattern of six bytes.
enum class Content {
    Tone,
    OffsetTone,
    Noise,
    FaintNoise,  // samples of 0..1 on one channel, 0..9 on the other: near silence
    Silence,
    FillerOfFF,
    FillerOfDeadBeef,
    Ramp,
    SixBytePattern
};

struct Take {
    const char* name;
    SoundFormat format;
    double framesPerSecond;
    std::vector<int> samplesPerChunk = {};  // repeated in this pattern
    int framesPerChunk = 1;
    Content content = Content::Tone;
    bool movieAtoms = false;  // the file type and the media data's header before everything
    bool timecode = false;    // a 4-byte timecode sample before the first chunk
    std::uint32_t padTo = 0;  // every frame starts on a multiple of this
    std::optional<SoundFormat> stated = std::nullopt;
    Outcome outcome = Outcome::Found;
    const char* reason = "";
    int tracks = 1;  // each chunk of the cadence holds a chunk of each in turn, the same length
    // The frames the sound lies beside: it begins late, or ends early.
    int firstSoundFrame = 0;
    int lastSoundFrame = 1 << 30;
    std::size_t zerosBeforeFirstChunk = 0;  // space reserved, or a hole
    int silentChunks = 0;                   // the sound opens with that many of digital silence
    // Frames the scan cannot find (damaged): their bytes lie amid the sound, and the pictures after
    // them run a frame early. The chunk before each is lost with it; the one after it is kept.
    std::vector<int> damagedFrames = {};
    int strayBytesInChunk = -1;  // that chunk gets 7 bytes more: no whole sample frames, lost
    int silentTailChunk = -1;    // that chunk ends with 4092 zero bytes of silence
    // Chunks whose bytes the scan gave up (on a failing card): what they hold is no sound of the
    // take, a byte more than a chunk's worth.
    std::vector<int> unreadableChunks = {};
    // A run the scan gave up (200 KB) before that frame: what follows are islands of frames.
    int badRunBeforeFrame = -1;
};

void PrintTo(const Take& take, std::ostream* out) {
    *out << take.name;
}

class Writer {
  public:
    explicit Writer(std::vector<unsigned char>& bytes) : bytes_(bytes) {}
    void Word(std::uint32_t word) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            bytes_.push_back(static_cast<unsigned char>(word >> shift));
        }
    }
    void Text(const char* text) { bytes_.insert(bytes_.end(), text, text + std::strlen(text)); }
    void Sample(std::uint32_t bits, const SoundFormat& format) {
        for (int i = 0; i < format.bytesPerSample; ++i) {
            const int byte = format.bigEndian ? format.bytesPerSample - 1 - i : i;
            bytes_.push_back(static_cast<unsigned char>(bits >> (8 * byte)));
        }
    }

  private:
    std::vector<unsigned char>& bytes_;
};

// The bits of filler's sample n of a channel.
std::uint32_t FillerBits(Content content, std::int64_t n, int channel, int channels) {
    const auto sample = static_cast<std::uint32_t>(n * channels + channel);
    switch (content) {
        case Content::FillerOfFF:
            return 0xFFFFFFFF;
        case Content::FillerOfDeadBeef:
            return 0xDEADBEEF;
        case Content::Ramp:
            return sample * 97;
        default:
            return "\x12\x34\x56\x9A\xBC\xDE"[sample % 6];
    }
}

// A tone of its own on every channel of every track, at half of full scale.
std::uint32_t SampleBits(const Take& take, std::int64_t n, int channel, std::mt19937& random) {
    const SoundFormat& format = take.format;
    double value = 0;
    if (take.content >= Content::FillerOfFF) {
        return FillerBits(take.content, n, channel, format.channels);
    }
    if (take.content == Content::FaintNoise) {
        return static_cast<std::uint32_t>(random() % (channel == 0 ? 2 : 10));
    }
    if (take.content == Content::Tone) {
        value = 0.5 * std::sin(2 * M_PI * (300.0 + 170.0 * channel) * static_cast<double>(n) /
                               format.rate);
    } else if (take.content == Content::OffsetTone) {
        value = 0.25 + 0.125 * std::sin(2 * M_PI * (300.0 + 170.0 * channel) *
                                        static_cast<double>(n) / format.rate);
    } else if (take.content == Content::Noise) {
        value = std::uniform_real_distribution<double>(-1.0, 1.0)(random);
    }
    if (format.encoding == SampleEncoding::Float) {
        return std::bit_cast<std::uint32_t>(static_cast<float>(value));
    }
    const double fullScale = std::ldexp(1.0, 8 * format.bytesPerSample - 1) - 1;
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(value * fullScale)));
}

struct Laid {
    std::vector<unsigned char> bytes;
    std::vector<SourceSpan> frames;               // those the scan finds
    std::vector<std::vector<SourceSpan>> chunks;  // of each track, as the search must give them
    std::int64_t sampleFrames = 0;                // in each track
    std::int64_t silenceFrames = 0;               // in place of a chunk lost
    bool soundLost = false;
    std::set<std::uint64_t> unreadableBefore;  // frames found whose bytes before were given up
};

constexpr int kFrames = 60;
constexpr std::size_t kFrameBytes = 3000;

Laid LayOut(const Take& take) {
    Laid laid;
    laid.bytes.reserve(1 << 20);
    Writer write(laid.bytes);
    std::mt19937 random(7);
    if (take.movieAtoms) {
        write.Word(20);
        write.Text("ftypqt  ");
        write.Word(0x20050300);
        write.Text("qt  ");
        write.Word(8);
        write.Text("wide");
        write.Word(0);
        write.Text("mdat");
    }
    if (take.timecode) {
        write.Word(0x00012345);
    }
    std::int64_t n = 0;
    std::size_t chunk = 0;
    bool unreadableBefore = false;
    laid.chunks.resize(static_cast<std::size_t>(take.tracks));
    for (int frame = 0; frame < kFrames; ++frame) {
        const bool sounding = frame >= take.firstSoundFrame && frame <= take.lastSoundFrame;
        if (sounding && frame % take.framesPerChunk == 0) {
            if (chunk == 0) {
                laid.bytes.resize(laid.bytes.size() + take.zerosBeforeFirstChunk, 0);
            }
            const int index = static_cast<int>(chunk);
            const bool silent = index < take.silentChunks;
            const int samples = take.samplesPerChunk[chunk++ % take.samplesPerChunk.size()];
            const bool unreadable =
                std::find(take.unreadableChunks.begin(), take.unreadableChunks.end(), index) !=
                take.unreadableChunks.end();
            const bool lostWithFrame =
                std::find(take.damagedFrames.begin(), take.damagedFrames.end(), frame) !=
                take.damagedFrames.end();
            for (int track = 0; track < take.tracks; ++track) {
                const std::uint64_t start = laid.bytes.size();
                for (int i = 0; i < samples; ++i) {
                    for (int channel = 0; channel < take.format.channels; ++channel) {
                        const int pitch = track * take.format.channels + channel;
                        write.Sample(silent ? 0 : SampleBits(take, n + i, pitch, random),
                                     take.format);
                    }
                }
                if (index == take.silentTailChunk) {
                    std::fill(laid.bytes.end() - 4092, laid.bytes.end(), 0);
                }
                if (unreadable) {
                    std::generate(laid.bytes.begin() + static_cast<std::ptrdiff_t>(start),
                                  laid.bytes.end(), [&] { return random() & 0xFF; });
                    laid.bytes.push_back(0x55);
                    laid.silenceFrames = samples;
                } else if (index == take.strayBytesInChunk) {
                    laid.bytes.insert(laid.bytes.end(), 7, 0x55);
                    laid.silenceFrames = samples;
                } else if (!lostWithFrame) {
                    laid.chunks[static_cast<std::size_t>(track)].push_back(
                        {start, laid.bytes.size()});
                }
            }
            const bool lost = lostWithFrame || unreadable || index == take.strayBytesInChunk;
            laid.soundLost |= lost;
            n += lost ? 0 : samples;
            unreadableBefore = unreadable;
        }
        if (frame == take.badRunBeforeFrame) {
            laid.bytes.resize(laid.bytes.size() + 200000);
            std::generate(laid.bytes.end() - 200000, laid.bytes.end(),
                          [&] { return random() & 0xFF; });
            unreadableBefore = true;
        }
        if (take.padTo != 0) {
            laid.bytes.resize((laid.bytes.size() + take.padTo - 1) / take.padTo * take.padTo, 0);
        }
        if (std::find(take.damagedFrames.begin(), take.damagedFrames.end(), frame) ==
            take.damagedFrames.end()) {
            laid.frames.push_back({laid.bytes.size(), laid.bytes.size() + kFrameBytes});
            if (unreadableBefore) {
                laid.unreadableBefore.insert(laid.bytes.size());
            }
            unreadableBefore = false;
        }
        laid.bytes.resize(laid.bytes.size() + kFrameBytes, 0x5A);
    }
    laid.sampleFrames = n;
    return laid;
}

FoundSound Search(const Take& take, const Laid& laid) {
    StretchLog log(
        [&](std::uint64_t position, unsigned char* buffer, std::size_t count) {
            const std::size_t available =
                position < laid.bytes.size() ? laid.bytes.size() - position : 0;
            const std::size_t copied = std::min(count, available);
            std::memcpy(buffer, laid.bytes.data() + position, copied);
            return copied;
        },
        [&](std::uint64_t, std::uint64_t end) { return !laid.unreadableBefore.contains(end); });
    std::uint64_t end = 0;
    std::uint32_t frames = 0;
    for (const SourceSpan& frame : laid.frames) {
        log.Add(end, frame.start, frames++);
        end = frame.end;
    }
    log.AddAfterLastFrame(end, laid.bytes.size(), frames);
    return FindSound(log, take.framesPerSecond, take.stated);
}

const std::vector<int> k25 = {1920};
const std::vector<int> k2997 = {1602, 1601, 1602, 1601, 1602};

std::vector<Take> Takes() {
    return {
        {.name = "ChunkPerFrameAt25",
         .format = S16BigStereo48k,
         .framesPerSecond = 25,
         .samplesPerChunk = k25},
        {.name = "OffsetFromZero",
         .format = S16BigStereo48k,
         .framesPerSecond = 25,
         .samplesPerChunk = k25,
         .content = Content::OffsetTone},
        {.name = "ChunkPerFrameAt2997In24Bit",
         .format = S24LittleStereo48k,
         .framesPerSecond = 29.97,
         .samplesPerChunk = k2997},
        {.name = "MonoLittleEndian",
         .format = S16LittleMono48k,
         .framesPerSecond = 29.97,
         .samplesPerChunk = k2997},
        {.name = "ChunkPerFiveFrames",
         .format = S16BigStereo48k,
         .framesPerSecond = 25,
         .samplesPerChunk = {9600},
         .framesPerChunk = 5},
        {.name = "HalfSecondChunks",
         .format = S24LittleStereo48k,
         .framesPerSecond = 25,
         .samplesPerChunk = {24000},
         .framesPerChunk = 12},
        {.name = "SixChannels32Bit",
         .format = S32BigSixChannels48k,
         .framesPerSecond = 25,
         .samplesPerChunk = k25},
        {.name = "FloatAt44k",
         .format = F32LittleStereo44k,
         .framesPerSecond = 25,
         .samplesPerChunk = {1764}},
        {.name = "At96k",
         .format = S24BigStereo96k,
         .framesPerSecond = 25,
         .samplesPerChunk = {3840}},
        {.name = "InsideTheMediaData",
         .format = S24LittleStereo48k,
         .framesPerSecond = 29.97,
         .samplesPerChunk = k2997,
         .movieAtoms = true},
        {.name = "TimecodeFirst",
         .format = S24LittleStereo48k,
         .framesPerSecond = 29.97,
         .samplesPerChunk = k2997,
         .timecode = true},
        {.name = "TimecodeFirstWhereFourBytesAreAFrame",
         .format = S16BigStereo48k,
         .framesPerSecond = 25,
         .samplesPerChunk = k25,
         .timecode = true},
        {.name = "PaddedTo4KiB",
         .format = S24LittleStereo48k,
         .framesPerSecond = 29.97,
         .samplesPerChunk = k2997,
         .padTo = 4096},
        {.name = "StatedFormat",
         .format = S24LittleStereo48k,
         .framesPerSecond = 29.97,
         .samplesPerChunk = k2997,
         .stated = S24LittleStereo48k},
        {.name = "TwoMonoTracks24Bit",
         .format = SoundFormat{48000, 1, 3, SampleEncoding::Integer, false},
         .framesPerSecond = 29.97,
         .samplesPerChunk = k2997,
         .tracks = 2},
        {.name = "FourMonoTracks",
         .format = SoundFormat{48000, 1, 2, SampleEncoding::Integer, true},
         .framesPerSecond = 25,
         .samplesPerChunk = k25,
         .tracks = 4},
        {.name = "TwoStereoTracks",
         .format = S16BigStereo48k,
         .framesPerSecond = 25,
         .samplesPerChunk = k25,
         .tracks = 2},
        {.name = "SoundEndsEarly",
         .format = S16BigStereo48k,
         .framesPerSecond = 25,
         .samplesPerChunk = k25,
         .lastSoundFrame = 39},
        {.name = "SoundBeginsLate",
         .format = S24LittleStereo48k,
         .framesPerSecond = 25,
         .samplesPerChunk = k25,
         .firstSoundFrame = 25},
        {.name = "ZerosBeforeTheFirstChunk",
         .format = S24LittleStereo48k,
         .framesPerSecond = 25,
         .samplesPerChunk = k25,
         .zerosBeforeFirstChunk = 100000},
        {.name = "TheFirstSecondSilent",
         .format = S16BigStereo48k,
         .framesPerSecond = 25,
         .samplesPerChunk = k25,
         .silentChunks = 25},
        {.name = "PaddedTo32KiB",
         .format = S16BigStereo48k,
         .framesPerSecond = 25,
         .samplesPerChunk = k25,
         .padTo = 32768},
        {.name = "PaddedTo64KiB",
         .format = S24LittleStereo48k,
         .framesPerSecond = 29.97,
         .samplesPerChunk = k2997,
         .padTo = 65536},
        {.name = "SilenceAtAChunksEndBeforeAPaddedFrame",
         .format = S16BigStereo48k,
         .framesPerSecond = 25,
         .samplesPerChunk = k25,
         .padTo = 4096,
         .silentTailChunk = 10},
        {.name = "ADamagedFrame",
         .format = S16BigStereo48k,
         .framesPerSecond = 25,
         .samplesPerChunk = k25,
         .damagedFrames = {20}},
        {.name = "SevenDamagedFramesOfTwoTracks",
         .format = SoundFormat{48000, 1, 3, SampleEncoding::Integer, false},
         .framesPerSecond = 29.97,
         .samplesPerChunk = k2997,
         .tracks = 2,
         .damagedFrames = {5, 12, 20, 31, 40, 47, 55}},
        {.name = "StrayBytesInAChunk",
         .format = S16BigStereo48k,
         .framesPerSecond = 25,
         .samplesPerChunk = k25,
         .strayBytesInChunk = 30},
        {.name = "BytesTheScanGaveUpAreNoSound",
         .format = S24LittleStereo48k,
         .framesPerSecond = 25,
         .samplesPerChunk = k25,
         .unreadableChunks = {3, 9, 15, 22, 30, 41, 50}},
        {.name = "IslandsOfFramesWithoutSoundAfterABadRun",
         .format = S24LittleStereo48k,
         .framesPerSecond = 25,
         .samplesPerChunk = k25,
         .lastSoundFrame = 29,
         .badRunBeforeFrame = 35},
        {.name = "Noise",
         .format = S16BigStereo48k,
         .framesPerSecond = 25,
         .samplesPerChunk = k25,
         .content = Content::Noise,
         .outcome = Outcome::NoneAdded,
         .reason = "the bytes between frames do not read as sound"},
        {.name = "FaintNoiseNamesOnlyFormatsAtItsRate",
         .format = S16BigStereo48k,
         .framesPerSecond = 25,
         .samplesPerChunk = k25,
         .content = Content::FaintNoise,
         .outcome = Outcome::NoneAdded,
         .reason = "the bytes between frames read as 48000 Hz, 2 channels, 16-bit big-endian or "
                   "as 48000 Hz, 1 channel, 32-bit big-endian; state the format with --sound"},
        {.name = "FillerOfFF",
         .format = S16BigStereo48k,
         .framesPerSecond = 25,
         .samplesPerChunk = k25,
         .content = Content::FillerOfFF,
         .outcome = Outcome::NoneAdded,
         .reason = "the bytes between frames do not read as sound"},
        {.name = "FillerOfDeadBeef",
         .format = SoundFormat{48000, 2, 4, SampleEncoding::Integer, true},
         .framesPerSecond = 25,
         .samplesPerChunk = k25,
         .content = Content::FillerOfDeadBeef,
         .outcome = Outcome::NoneAdded,
         .reason = "the bytes between frames do not read as sound"},
        {.name = "Ramp",
         .format = S16LittleMono48k,
         .framesPerSecond = 25,
         .samplesPerChunk = k25,
         .content = Content::Ramp,
         .outcome = Outcome::NoneAdded,
         .reason = "the bytes between frames do not read as sound"},
        {.name = "SixBytePattern",
         .format = SoundFormat{48000, 2, 3, SampleEncoding::Integer, true},
         .framesPerSecond = 25,
         .samplesPerChunk = k25,
         .content = Content::SixBytePattern,
         .outcome = Outcome::NoneAdded,
         .reason = "the bytes between frames do not read as sound"},
        {.name = "SilenceIsPadding",
         .format = S16BigStereo48k,
         .framesPerSecond = 25,
         .samplesPerChunk = k25,
         .content = Content::Silence,
         .outcome = Outcome::NoSound},
        {.name = "TooFewBytesForSound",
         .format = S16LittleMono48k,
         .framesPerSecond = 25,
         .samplesPerChunk = {20},
         .content = Content::Noise,
         .outcome = Outcome::NoSound},
        {.name = "StatedFormatTheBytesDoNotFit",
         .format = S24LittleStereo48k,
         .framesPerSecond = 29.97,
         .samplesPerChunk = k2997,
         .stated = SoundFormat{48000, 2, 4, SampleEncoding::Integer, false},
         .outcome = Outcome::NoneAdded,
         .reason = "the bytes between frames are not whole sample frames of 48000 Hz, 2 "
                   "channels, 32-bit little-endian"},
    };
}

class SoundSearchTest : public testing::TestWithParam<Take> {};

TEST_P(SoundSearchTest, FindsTheSoundThatWasPutInOrSaysWhyNot) {
    const Take& take = GetParam();
    const Laid laid = LayOut(take);
    const FoundSound found = Search(take, laid);
    ASSERT_EQ(found.outcome, take.outcome) << found.reason;
    EXPECT_EQ(found.reason, take.reason);
    if (take.outcome != Outcome::Found) {
        EXPECT_TRUE(found.tracks.empty());
        return;
    }
    EXPECT_EQ(found.format, take.format) << DescribeSoundFormat(found.format);
    ASSERT_EQ(found.tracks.size(), laid.chunks.size());
    for (std::size_t t = 0; t < laid.chunks.size(); ++t) {
        SCOPED_TRACE("track " + std::to_string(t));
        const FoundTrack& track = found.tracks[t];
        EXPECT_EQ(track.sampleFrames, laid.sampleFrames);
        ASSERT_EQ(track.chunks.size(), laid.chunks[t].size());
        for (std::size_t i = 0; i < track.chunks.size(); ++i) {
            EXPECT_EQ(track.chunks[i].start, laid.chunks[t][i].start) << "chunk " << i;
            EXPECT_EQ(track.chunks[i].end, laid.chunks[t][i].end) << "chunk " << i;
        }
        EXPECT_EQ(track.lost.empty(), !laid.soundLost);
        for (const LostSound& lost : track.lost) {
            EXPECT_EQ(lost.silenceFrames, laid.silenceFrames);
        }
    }
    // A chunk lies before its frame here, so the sound begins with that frame: the search, which
    // has it begin a frame earlier (a chunk after its frame), may be off by that frame.
    const double late = take.firstSoundFrame * take.format.rate / take.framesPerSecond;
    const double frame = take.format.rate / take.framesPerSecond;
    EXPECT_LE(static_cast<double>(found.leadingSilence), late);
    EXPECT_GE(static_cast<double>(found.leadingSilence), late - frame - 1);
}

INSTANTIATE_TEST_SUITE_P(Layouts, SoundSearchTest, testing::ValuesIn(Takes()),
                         [](const testing::TestParamInfo<Take>& info) { return info.param.name; });

// Bytes beyond what a stretch's 45 bits of start hold are not logged: a stretch there would name
// other bytes than those it was given.
TEST(StretchLogTest, StretchesBeyondWhatItsStartHoldsAreNotLogged) {
    StretchLog log([](std::uint64_t, unsigned char* buffer, std::size_t count) {
        std::memset(buffer, 0x11, count);
        return count;
    });
    log.Add(kLastStretchEnd - 8192, kLastStretchEnd - 4096, 0);
    log.Add(kLastStretchEnd - 2048, kLastStretchEnd + 2048, 1);
    log.Add(kLastStretchEnd + 4096, kLastStretchEnd + 8192, 2);
    ASSERT_EQ(log.Stretches().size(), 1u);
    EXPECT_EQ(log.Stretches()[0].Start(), kLastStretchEnd - 8192);
}

}  // namespace
