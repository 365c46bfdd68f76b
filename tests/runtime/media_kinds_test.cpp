// The media kinds the runtime admits, each one row of media_kinds.h. Video and sound movies are
// stored byte for byte as they were before the kinds became rows: a fixed session's movie, with
// what differs from store to store left out, against the digest the runtime gave then. A
// timecode media takes its description with the source's name, refers to its one sample like
// any other media, and ffmpeg reads the stored track as a timecode stream, whose timecode the
// video stream takes when its track refers to it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/errors.h"
#include "runtime/movie_objects.h"
#include "tests/runtime/movie_session.h"
#include "tests/support/atom_bytes.h"
#include "tests/support/ffprobe_report.h"
#include "tests/support/md5.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_files.h"

namespace tarnwick::test {
namespace {

namespace fs = std::filesystem;

constexpr OSType kAliasDataRef = FourCharCode('a', 'l', 'i', 's');

// Calls visit(offset, size) for each atom that lies in bytes[begin, end), 64-bit sizes included.
template <typename Visit>
void ForEachAtom(const std::vector<std::uint8_t>& bytes, std::size_t begin, std::size_t end,
                 Visit&& visit) {
    for (std::size_t at = begin; at + 8 <= end;) {
        std::uint64_t size = U32At(bytes, at);
        if (size == 1 && at + 16 <= end) {
            size = (std::uint64_t{U32At(bytes, at + 8)} << 32) | U32At(bytes, at + 12);
        }
        if (size < 8 || size > end - at) {
            return;
        }
        visit(at, static_cast<std::size_t>(size));
        at += static_cast<std::size_t>(size);
    }
}

// The stored movie without what differs from store to store: the clock fields (creation and
// modification times) of the movie, track and media headers are blanked, and the movie atom's
// user data, the runtime's mark that goes its own way, is left out with the movie atom's header.
std::vector<std::uint8_t> LastingBytes(const fs::path& movie) {
    const std::vector<std::uint8_t> bytes = ReadFileBytes(movie);
    std::vector<std::uint8_t> kept;
    const auto keep = [&](std::size_t at, std::size_t size) {
        kept.insert(kept.end(), bytes.begin() + static_cast<long>(at),
                    bytes.begin() + static_cast<long>(at + size));
    };
    ForEachAtom(bytes, 0, bytes.size(), [&](std::size_t at, std::size_t size) {
        if (TypeAt(bytes, at + 4) != "moov") {
            keep(at, size);
            return;
        }
        ForEachAtom(bytes, at + 8, at + size, [&](std::size_t child, std::size_t childSize) {
            if (TypeAt(bytes, child + 4) != "udta") {
                keep(child, childSize);
            }
        });
    });
    for (const std::string type : {"mvhd", "tkhd", "mdhd"}) {
        for (std::size_t at = 0; at + 16 <= kept.size(); ++at) {
            if (TypeAt(kept, at) == type) {
                std::fill_n(kept.begin() + static_cast<long>(at + 8), 8, 0);
            }
        }
    }
    return kept;
}

// A track and its media, added to a session's movie beside its video track.
struct AddedTrack {
    Track track = nullptr;
    Media media = nullptr;
    std::int16_t dataRefIndex = 0;
};

AddedTrack AddTrack(Movie movie, OSType type, TimeScale timeScale, Fixed width, Fixed height,
                    std::int16_t volume, Handle sourceRef) {
    AddedTrack added;
    added.track = NewMovieTrack(movie, width, height, volume);
    added.media = NewTrackMedia(added.track, type, timeScale, nullptr, 0);
    EXPECT_NE(added.media, nullptr);
    if (sourceRef != nullptr) {
        EXPECT_EQ(AddMediaDataRef(added.media, &added.dataRefIndex, sourceRef, kAliasDataRef),
                  noErr);
    }
    return added;
}

// A description handle holding the bytes of d.
template <typename Description>
Handle DescriptionHandle(const Description& d) {
    Handle handle = NewHandleClear(sizeof d);
    std::memcpy(*handle, &d, sizeof d);
    return handle;
}

// Copies numberOfSamples samples, size bytes in all, at offset of source into the movie's own
// media data as one record, as a self-contained movie's copy hands them over.
void CopySamples(const AddedTrack& added, Handle description, const fs::path& source,
                 std::uint64_t offset, std::uint32_t size, std::int32_t numberOfSamples,
                 TimeValue duration) {
    const std::vector<std::uint8_t> bytes = ReadFileBytes(source);
    ASSERT_LE(offset + size, bytes.size());
    Handle data = NewHandleClear(static_cast<std::int32_t>(size));
    std::memcpy(*data, bytes.data() + offset, size);
    TimeValue sampleTime = 0;
    EXPECT_EQ(AddMediaSample(added.media, data, 0, size, duration, description, numberOfSamples, 0,
                             &sampleTime),
              noErr);
    DisposeHandle(data);
}

void InsertWholeMedia(const AddedTrack& added) {
    EXPECT_EQ(InsertMediaIntoTrack(added.track, 0, 0, GetMediaDuration(added.media), fixed1),
              noErr);
}

SoundDescription TwosStereo(std::int16_t dataRefIndex) {
    SoundDescription d{};
    d.descSize = sizeof d;
    d.dataFormat = FourCharCode('t', 'w', 'o', 's');
    d.dataRefIndex = dataRefIndex;
    d.numChannels = 2;
    d.sampleSize = 16;
    d.sampleRate = 48000u << 16;
    return d;
}

SoundDescriptionV2 Lpcm24BitStereo(std::int16_t dataRefIndex) {
    SoundDescriptionV2 d{};
    d.descSize = sizeof d;
    d.dataFormat = FourCharCode('l', 'p', 'c', 'm');
    d.dataRefIndex = dataRefIndex;
    d.version = 2;
    d.always3 = 3;
    d.always16 = 16;
    d.alwaysMinus2 = -2;
    d.always65536 = 65536;
    d.sizeOfStructOnly = sizeof d;
    d.audioSampleRate = 96000;
    d.numAudioChannels = 2;
    d.always7F000000 = 0x7F000000;
    d.constBitsPerChannel = 24;
    d.formatSpecificFlags = kLinearPCMFormatFlagIsSignedInteger | kLinearPCMFormatFlagIsPacked;
    d.constBytesPerAudioPacket = 6;
    d.constLPCMFramesPerAudioPacket = 1;
    return d;
}

// Every way the video and sound rows store a track, in one movie that holds its samples (its
// bytes name no path): frames of several durations, one not sync; sound in a version 0 and in a
// version 2 description, in chunks of unequal length; and a video and a sound media that never
// got a sample, stored with blank descriptions.
void StoreVideoAndSoundMovie(const fs::path& movie, const fs::path& source) {
    WriteFileBytes(source, PatternBytes(4096, 11));
    MovieSession session;
    ASSERT_EQ(session.Create(Utf8FromPath(movie)), noErr);
    ASSERT_EQ(session.AddVideoTrack(Utf8FromPath(source), {64, 48, 25}), noErr);
    EXPECT_EQ(session.CopyFrame(0, 100), noErr);
    EXPECT_EQ(session.CopyFrame(100, 60, 2, false), noErr);
    EXPECT_EQ(session.CopyFrame(300, 81), noErr);
    Handle sourceRef = MakeDataReference(Utf8FromPath(source));
    const AddedTrack twos =
        AddTrack(session.movie(), SoundMediaType, 48000, 0, 0, 0x100, sourceRef);
    Handle twosDescription = DescriptionHandle(TwosStereo(twos.dataRefIndex));
    CopySamples(twos, twosDescription, source, 401, 40, 10, 1);
    CopySamples(twos, twosDescription, source, 1003, 28, 7, 1);
    CopySamples(twos, twosDescription, source, 2000, 28, 7, 1);
    const AddedTrack lpcm =
        AddTrack(session.movie(), SoundMediaType, 96000, 0, 0, 0x100, sourceRef);
    Handle lpcmDescription = DescriptionHandle(Lpcm24BitStereo(lpcm.dataRefIndex));
    CopySamples(lpcm, lpcmDescription, source, 3001, 30, 5, 1);
    const AddedTrack emptyVideo =
        AddTrack(session.movie(), VideoMediaType, 600, 320 << 16, 240 << 16, 0, nullptr);
    const AddedTrack emptySound =
        AddTrack(session.movie(), SoundMediaType, 44100, 0, 0, 0x100, nullptr);
    for (const AddedTrack& added : {twos, lpcm, emptyVideo, emptySound}) {
        InsertWholeMedia(added);
    }
    EXPECT_EQ(session.Close(), noErr);
    for (Handle handle : {sourceRef, twosDescription, lpcmDescription}) {
        DisposeHandle(handle);
    }
}

TEST(MediaKinds, StoreVideoAndSoundMoviesByteForByteAsBefore) {
    TempDir dir;
    const fs::path movie = dir / "take-self.mov";
    StoreVideoAndSoundMovie(movie, dir / "take.mov");
    const std::vector<std::uint8_t> lasting = LastingBytes(movie);
    EXPECT_EQ(lasting.size(), 3117u);
    EXPECT_EQ(Md5Hex(lasting), "449f7779bfef4e98abb9ee0488592be0");
}

// A 'name' atom as a timecode description's source name: the text's length, its language (0),
// then the text.
std::string NameAtom(const std::string& text) {
    std::string atom;
    for (const std::uint32_t value :
         {static_cast<std::uint32_t>(12 + text.size()),
          static_cast<std::uint32_t>(FourCharCode('n', 'a', 'm', 'e'))}) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            atom.push_back(static_cast<char>(value >> shift));
        }
    }
    atom.push_back(static_cast<char>(text.size() >> 8));
    atom.push_back(static_cast<char>(text.size()));
    atom.append(2, '\0');
    return atom + text;
}

struct TimeCodeFormat {
    TimeScale timeScale = 25;
    TimeValue frameDuration = 1;
    std::uint8_t numberOfFrames = 25;
    std::uint32_t flags = 0;
};

// A handle holding a timecode description's fields and, after them, the bytes of sourceName;
// descSize is the whole unless stated.
Handle TimeCodeDescriptionHandle(const TimeCodeFormat& format, std::int16_t dataRefIndex,
                                 const std::string& sourceName, std::int32_t descSize = -1,
                                 std::size_t handleSize = 0) {
    TimeCodeDescription d{};
    d.descSize = descSize >= 0 ? descSize : static_cast<std::int32_t>(sizeof d + sourceName.size());
    d.dataFormat = TimeCodeMediaType;
    d.dataRefIndex = dataRefIndex;
    d.flags = format.flags;
    d.timeScale = format.timeScale;
    d.frameDuration = format.frameDuration;
    d.numberOfFrames = format.numberOfFrames;
    std::string bytes(reinterpret_cast<const char*>(&d), sizeof d);
    bytes += sourceName;
    bytes.resize(handleSize != 0 ? handleSize : bytes.size());
    Handle handle = NewHandleClear(static_cast<Size>(bytes.size()));
    std::memcpy(*handle, bytes.data(), bytes.size());
    return handle;
}

TEST(MediaKinds, ATimeCodeMediaTakesADescriptionWhoseSizeCountsTheSourceName) {
    struct Case {
        const char* what;
        std::int32_t descSize;   // -1: the fields and the name
        std::size_t handleSize;  // 0: as large as the description
        std::string sourceName;
        OSErr result;
    };
    const std::string name = NameAtom("A001");
    const Case cases[] = {
        {"the fields and a name", -1, 0, name, noErr},
        {"the fields alone", -1, 0, "", noErr},
        {"a size that leaves the handle's further bytes out", 34, 0, name, noErr},
        {"a size beyond the handle", 34 + 40, 0, name, runtime::paramErr},
        {"a size short of the fields", 30, 0, "", runtime::paramErr},
        {"a handle short of the fields", -1, 30, "", runtime::nilHandleErr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        WriteFileBytes(dir / "take.mov", PatternBytes(64, 3));
        MovieSession session;
        ASSERT_EQ(session.Create(Utf8FromPath(dir / "take-new.mov")), noErr);
        Handle sourceRef = MakeDataReference(Utf8FromPath(dir / "take.mov"));
        const AddedTrack timeCode =
            AddTrack(session.movie(), TimeCodeMediaType, 25, 0, 0, 0, sourceRef);
        ASSERT_NE(timeCode.media, nullptr);
        Handle description = TimeCodeDescriptionHandle({}, timeCode.dataRefIndex, c.sourceName,
                                                       c.descSize, c.handleSize);
        SampleReference64Record record = SampleRecord(8, 4, 75);
        EXPECT_EQ(AddMediaSampleReferences64(timeCode.media, description, 1, &record, nullptr),
                  c.result);
        EXPECT_EQ(GetMediaDuration(timeCode.media), c.result == noErr ? 75 : 0);
        DisposeHandle(description);
        DisposeHandle(sourceRef);
    }
}

TEST(MediaKinds, EveryTimeCodeSampleUsesTheFirstDescriptionNameIncluded) {
    TempDir dir;
    WriteFileBytes(dir / "take.mov", PatternBytes(64, 3));
    MovieSession session;
    ASSERT_EQ(session.Create(Utf8FromPath(dir / "take-new.mov")), noErr);
    Handle sourceRef = MakeDataReference(Utf8FromPath(dir / "take.mov"));
    const AddedTrack timeCode =
        AddTrack(session.movie(), TimeCodeMediaType, 25, 0, 0, 0, sourceRef);
    Handle first = TimeCodeDescriptionHandle({}, timeCode.dataRefIndex, NameAtom("A001"));
    Handle renamed = TimeCodeDescriptionHandle({}, timeCode.dataRefIndex, NameAtom("A002"));
    SampleReference64Record record = SampleRecord(8, 4, 25);
    EXPECT_EQ(AddMediaSampleReferences64(timeCode.media, first, 1, &record, nullptr), noErr);
    EXPECT_EQ(AddMediaSampleReferences64(timeCode.media, renamed, 1, &record, nullptr),
              runtime::paramErr);
    EXPECT_EQ(AddMediaSampleReferences64(timeCode.media, first, 1, &record, nullptr), noErr);
    EXPECT_EQ(GetMediaDuration(timeCode.media), 50);
    for (Handle handle : {first, renamed, sourceRef}) {
        DisposeHandle(handle);
    }
}

TEST(MediaKinds, ATrackRefersOnlyToAnotherTrackOfItsMovie) {
    TempDir dir;
    MovieSession session;
    MovieSession other;
    ASSERT_EQ(session.Create(Utf8FromPath(dir / "a.mov")), noErr);
    ASSERT_EQ(other.Create(Utf8FromPath(dir / "b.mov")), noErr);
    const Track video = NewMovieTrack(session.movie(), fixed1, fixed1, 0);
    const Track timeCode = NewMovieTrack(session.movie(), 0, 0, 0);
    const Track elsewhere = NewMovieTrack(other.movie(), 0, 0, 0);
    EXPECT_EQ(runtime::ReferToTrack(video, timeCode, TimeCodeMediaType), noErr);
    EXPECT_EQ(runtime::ReferToTrack(video, video, TimeCodeMediaType), runtime::paramErr);
    EXPECT_EQ(runtime::ReferToTrack(video, elsewhere, TimeCodeMediaType), runtime::paramErr);
    EXPECT_EQ(runtime::ReferToTrack(video, nullptr, TimeCodeMediaType), runtime::invalidTrack);
}

// A video track and a timecode track whose one sample, a frame number, lies in the source
// beside the frames; stored as a reference movie or one that holds its samples.
struct TimeCodeCase {
    const char* name;
    TimeCodeFormat format;
    std::uint32_t frameNumber;  // the sample
    bool referredTo;            // the video track refers to the timecode track ('tmcd')
    bool selfContained;
    // As ffprobe shows the frame number; null where ffmpeg cannot show it: it reads a timecode
    // sample from the movie's own file at the sample's offset whatever the data reference says,
    // so only the sample itself, as a packet, is read through the reference.
    const char* timecode;
};

const TimeCodeCase kTimeCodeCases[] = {
    {"OneHourAt25FramesASecond", {25, 1, 25, 0}, 90000, true, true, "01:00:00:00"},
    {"DropFrameAt29_97FramesASecond",
     {30000, 1001, 30, kTimeCodeDropFrame},
     107892,
     true,
     true,
     "01:00:00;00"},
    {"InAReferenceMovie", {25, 1, 25, 0}, 90000 + 25 * 61 + 3, true, false, nullptr},
    {"NotReferredTo", {25, 1, 25, 0}, 90000, false, true, "01:00:00:00"},
};

constexpr std::uint64_t kTimeCodeOffset = 1000;
constexpr int kFrames = 3;

std::vector<std::uint8_t> FrameNumberBytes(std::uint32_t frameNumber) {
    return {static_cast<std::uint8_t>(frameNumber >> 24),
            static_cast<std::uint8_t>(frameNumber >> 16),
            static_cast<std::uint8_t>(frameNumber >> 8), static_cast<std::uint8_t>(frameNumber)};
}

// The last sample description entry in a movie's file, as its size field gives it; empty when
// there is none.
std::vector<std::uint8_t> LastSampleDescription(const fs::path& movie) {
    const std::vector<std::uint8_t> bytes = ReadFileBytes(movie);
    const std::string text(bytes.begin(), bytes.end());
    const std::size_t stsd = text.rfind("stsd");
    const std::size_t entry = stsd + 12;  // after the type, version, flags and entry count
    if (stsd == std::string::npos || entry + 4 > bytes.size() ||
        U32At(bytes, entry) > bytes.size() - entry) {
        return {};
    }
    return std::vector<std::uint8_t>(
        bytes.begin() + static_cast<long>(entry),
        bytes.begin() + static_cast<long>(entry + U32At(bytes, entry)));
}

// The description entry as it must be stored: the fields big-endian, the name as given.
std::vector<std::uint8_t> StoredTimeCodeDescription(const TimeCodeCase& c,
                                                    const std::string& sourceName) {
    std::vector<std::uint8_t> bytes;
    const auto put = [&](std::uint32_t value, int width) {
        for (int shift = 8 * (width - 1); shift >= 0; shift -= 8) {
            bytes.push_back(static_cast<std::uint8_t>(value >> shift));
        }
    };
    put(static_cast<std::uint32_t>(34 + sourceName.size()), 4);
    put(TimeCodeMediaType, 4);
    put(0, 4);
    put(0, 2);
    put(1, 2);  // the data reference: the source, or the movie itself
    put(0, 4);
    put(c.format.flags, 4);
    put(static_cast<std::uint32_t>(c.format.timeScale), 4);
    put(static_cast<std::uint32_t>(c.format.frameDuration), 4);
    put(c.format.numberOfFrames, 1);
    put(0, 1);
    bytes.insert(bytes.end(), sourceName.begin(), sourceName.end());
    return bytes;
}

void StoreTimeCodeMovie(const fs::path& movie, const fs::path& source, const TimeCodeCase& c,
                        const std::string& sourceName) {
    std::vector<std::uint8_t> bytes = PatternBytes(kTimeCodeOffset, 5);
    const std::vector<std::uint8_t> sample = FrameNumberBytes(c.frameNumber);
    bytes.insert(bytes.end(), sample.begin(), sample.end());
    WriteFileBytes(source, bytes);
    MovieSession session;
    ASSERT_EQ(session.Create(Utf8FromPath(movie)), noErr);
    ASSERT_EQ(session.AddVideoTrack(Utf8FromPath(source), {64, 48, c.format.timeScale}), noErr);
    for (int i = 0; i < kFrames; ++i) {
        const std::uint64_t offset = 100 * static_cast<std::uint64_t>(i);
        EXPECT_EQ(c.selfContained ? session.CopyFrame(offset, 90, c.format.frameDuration)
                                  : session.AddFrame(offset, 90, c.format.frameDuration),
                  noErr);
    }
    Handle sourceRef = MakeDataReference(Utf8FromPath(source));
    const AddedTrack timeCode =
        AddTrack(session.movie(), TimeCodeMediaType, c.format.timeScale, 0, 0, 0, sourceRef);
    Handle description = TimeCodeDescriptionHandle(c.format, timeCode.dataRefIndex, sourceName);
    SampleReference64Record record =
        SampleRecord(kTimeCodeOffset, 4, kFrames * c.format.frameDuration);
    if (c.selfContained) {
        CopySamples(timeCode, description, source, kTimeCodeOffset, 4, 1,
                    kFrames * c.format.frameDuration);
    } else {
        EXPECT_EQ(AddMediaSampleReferences64(timeCode.media, description, 1, &record, nullptr),
                  noErr);
    }
    InsertWholeMedia(timeCode);
    if (c.referredTo) {
        EXPECT_EQ(runtime::ReferToTrack(session.track(), timeCode.track, TimeCodeMediaType), noErr);
    }
    EXPECT_EQ(session.Close(), noErr);
    DisposeHandle(description);
    DisposeHandle(sourceRef);
}

class TimeCodeTrack : public testing::TestWithParam<TimeCodeCase> {};

TEST_P(TimeCodeTrack, ReadsAsADataStreamWhoseTimecodeTheVideoTakesWhenItRefersToIt) {
    const TimeCodeCase& c = GetParam();
    TempDir dir;
    const fs::path movie = dir / "take-new.mov";
    const fs::path source = dir / "take.mov";
    const std::string sourceName = NameAtom("A001");
    StoreTimeCodeMovie(movie, source, c, sourceName);
    const ProbeReport report = ProbeMovie(movie);
    ASSERT_TRUE(report.ok) << report.output;
    ASSERT_EQ(report.streams.size(), 2u) << report.output;
    EXPECT_EQ(report.streams[0].codecTagString, "VXHD");
    if (c.timecode != nullptr) {
        EXPECT_EQ(report.streams[0].timecode, c.referredTo ? c.timecode : "") << report.output;
        EXPECT_EQ(report.streams[1].timecode, c.timecode);
    }
    const ProbedStream& timeCode = report.streams[1];
    EXPECT_EQ(timeCode.codecType, "data");
    EXPECT_EQ(timeCode.codecTagString, "tmcd");
    EXPECT_EQ(timeCode.reelName, "A001");
    std::vector<ProbedPacket> samples;
    for (const ProbedPacket& packet : report.packets) {
        if (packet.streamIndex == 1) {
            samples.push_back(packet);
        }
    }
    ASSERT_EQ(samples.size(), 1u) << report.output;
    EXPECT_EQ(samples[0].size, 4);
    EXPECT_EQ(samples[0].dataHash, "MD5:" + Md5Hex(FrameNumberBytes(c.frameNumber)));
    // The timecode track is the last, so its description is the file's last.
    EXPECT_EQ(LastSampleDescription(movie), StoredTimeCodeDescription(c, sourceName));
}

// The last atom of a type in a movie's file, as its size gives it; empty when there is none.
std::vector<std::uint8_t> LastAtom(const fs::path& movie, const std::string& type) {
    const std::vector<std::uint8_t> bytes = ReadFileBytes(movie);
    const std::size_t at = std::string(bytes.begin(), bytes.end()).rfind(type);
    if (at == std::string::npos || at < 4 || U32At(bytes, at - 4) > bytes.size() - (at - 4)) {
        return {};
    }
    return std::vector<std::uint8_t>(
        bytes.begin() + static_cast<long>(at - 4),
        bytes.begin() + static_cast<long>(at - 4 + U32At(bytes, at - 4)));
}

// ffmpeg's muxer writes a timecode description of 25 frames a second as frames of 512 in a time
// scale of 12800 (its video's), the reel's name after the fields in a 'name' atom: given the
// same, the runtime stores the same bytes. The media header's generic information is the same
// too, and so is the timecode's text style up to its font, whose name ffmpeg gives and the
// runtime leaves to the system.
TEST(TimeCodeMedia, DescriptionAndHeaderAreTheOnesFfmpegWritesForTheSameFormat) {
    TempDir dir;
    const fs::path theirs = dir / "ffmpeg.mov";
    const ProgramResult run =
        RunProgram({"ffmpeg", "-v", "error", "-nostdin", "-f", "lavfi", "-i",
                    "testsrc=size=64x48:rate=25", "-t", "0.2", "-timecode", "01:00:00:00",
                    "-metadata:s:v", "reel_name=A001", "-c:v", "rawvideo", Utf8FromPath(theirs)});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const TimeCodeCase c = {"AsFfmpegWritesIt", {12800, 512, 25, 0}, 90000, true, true, nullptr};
    const fs::path ours = dir / "take-new.mov";
    StoreTimeCodeMovie(ours, dir / "take.mov", c, NameAtom("A001"));
    const std::vector<std::uint8_t> description = LastSampleDescription(ours);
    ASSERT_FALSE(description.empty());
    EXPECT_EQ(description, LastSampleDescription(theirs));
    const std::vector<std::uint8_t> generic = LastAtom(ours, "gmin");
    ASSERT_FALSE(generic.empty());
    EXPECT_EQ(generic, LastAtom(theirs, "gmin"));
    constexpr std::size_t kBeforeFontName = 8 + 4 + 20;  // header, version and flags, fields
    std::vector<std::uint8_t> style = LastAtom(ours, "tcmi");
    std::vector<std::uint8_t> theirStyle = LastAtom(theirs, "tcmi");
    ASSERT_EQ(style.size(), kBeforeFontName + 1);  // an empty font name
    ASSERT_GT(theirStyle.size(), kBeforeFontName);
    style.resize(kBeforeFontName);
    theirStyle.resize(kBeforeFontName);
    std::fill_n(style.begin(), 4, 0);  // the sizes differ by the font name
    std::fill_n(theirStyle.begin(), 4, 0);
    EXPECT_EQ(style, theirStyle);
}

INSTANTIATE_TEST_SUITE_P(Kinds, TimeCodeTrack, testing::ValuesIn(kTimeCodeCases),
                         [](const testing::TestParamInfo<TimeCodeCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace tarnwick::test
