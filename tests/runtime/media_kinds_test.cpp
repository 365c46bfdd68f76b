// The media kinds the runtime admits, each one row of media_kinds.h. Video and sound movies are
// stored byte for byte as they were before the kinds became rows: a fixed session's movie, with
// what differs from store to store left out, against the digest the runtime gave then.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/runtime/movie_session.h"
#include "tests/support/md5.h"
#include "tests/support/temp_files.h"

namespace tarnwick::test {
namespace {

namespace fs = std::filesystem;

constexpr OSType kAliasDataRef = FourCharCode('a', 'l', 'i', 's');

std::uint32_t U32At(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
           (std::uint32_t{bytes[at + 2]} << 8) | bytes[at + 3];
}

std::string TypeAt(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return std::string(bytes.begin() + static_cast<long>(at),
                       bytes.begin() + static_cast<long>(at + 4));
}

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

// Copies numberOfSamples samples of size bytes each from the source into the movie as one record.
void CopySamples(const AddedTrack& added, Handle description, std::uint64_t offset,
                 std::uint32_t size, std::int32_t numberOfSamples, TimeValue duration) {
    SampleReference64Record record = SampleRecord(offset, size, duration);
    record.numberOfSamples = numberOfSamples;
    TimeValue sampleTime = 0;
    EXPECT_EQ(AddMediaSampleFromDataRef64(added.media, added.dataRefIndex, description, &record,
                                          &sampleTime),
              noErr);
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
    CopySamples(twos, twosDescription, 401, 40, 10, 1);
    CopySamples(twos, twosDescription, 1003, 28, 7, 1);
    CopySamples(twos, twosDescription, 2000, 28, 7, 1);
    const AddedTrack lpcm =
        AddTrack(session.movie(), SoundMediaType, 96000, 0, 0, 0x100, sourceRef);
    Handle lpcmDescription = DescriptionHandle(Lpcm24BitStereo(lpcm.dataRefIndex));
    CopySamples(lpcm, lpcmDescription, 3001, 30, 5, 1);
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

}  // namespace
}  // namespace tarnwick::test
