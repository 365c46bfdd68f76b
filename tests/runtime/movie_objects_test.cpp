// Tracks, media and their samples: what callers rely on, and what is refused.
#include <gtest/gtest.h>

#include <limits>

#include "runtime/errors.h"
#include "tests/runtime/movie_session.h"
#include "tests/support/temp_files.h"

namespace tarnwick::test {
namespace {

constexpr OSType kAlias = FourCharCode('a', 'l', 'i', 's');

// A movie with its track, media and source reference ready for samples; stored nowhere.
class MediaTest : public ::testing::Test {
  protected:
    // ASSERT in SetUp stops each test before its body if the movie or track cannot be made, so
    // every MediaTest starts with a track, a media and a description whose first data reference is
    // in place.
    void SetUp() override {
        ASSERT_EQ(session_.Create(Utf8FromPath(dir_ / "take-new.mov")), noErr);
        ASSERT_EQ(session_.AddVideoTrack("/clips/take.mov"), noErr);
    }

    // Reinterprets the description handle's block in place, so fields written through this
    // reference change the very description that later Add calls pass to the media.
    ImageDescription& Description() {
        return *reinterpret_cast<ImageDescription*>(*session_.description());
    }

    // One record per call and no sample time, so a test sees only the result code and checks time
    // through GetMediaDuration.
    OSErr Add(SampleReference64Record record) {
        return AddMediaSampleReferences64(session_.media(), session_.description(), 1, &record,
                                          nullptr);
    }

    TempDir dir_;
    MovieSession session_;
};

TEST_F(MediaTest, FirstDataReferenceIsIndexOneAndTheNextTwo) {
    EXPECT_EQ(Description().dataRefIndex, 1);
    Handle second = MakeDataReference("/clips/other.mov");
    std::int16_t index = 0;
    // SetUp's source reference took index 1, so the next reference added to the same media is
    // given 2.
    EXPECT_EQ(AddMediaDataRef(session_.media(), &index, second, kAlias), noErr);
    EXPECT_EQ(index, 2);
    DisposeHandle(second);
}

TEST_F(MediaTest, AddMediaDataRefRefusesWhatIsNoDataReference) {
    std::int16_t index = 0;
    Handle plain = NewHandleClear(16);
    EXPECT_NE(AddMediaDataRef(session_.media(), &index, plain, kAlias), noErr);
    Handle dataRef = MakeDataReference("/clips/other.mov");
    EXPECT_NE(AddMediaDataRef(session_.media(), &index, dataRef, FourCharCode('u', 'r', 'l', ' ')),
              noErr);
    // Both calls are refused, and a refused reference leaves the caller's index untouched at its
    // starting 0.
    EXPECT_EQ(index, 0);
    DisposeHandle(plain);
    DisposeHandle(dataRef);
}

// The sample time reports where each record begins: the first record of duration 3 starts at 0,
// the second at 3, and the media then lasts 3 + 2 = 5.
TEST_F(MediaTest, SamplesAddUpToTheMediaDurationAndReportTheirTime) {
    TimeValue sampleTime = -1;
    SampleReference64Record record = SampleRecord(0, 100, 3);
    EXPECT_EQ(AddMediaSampleReferences64(session_.media(), session_.description(), 1, &record,
                                         &sampleTime),
              noErr);
    EXPECT_EQ(sampleTime, 0);
    record = SampleRecord(100, 100, 2);
    EXPECT_EQ(AddMediaSampleReferences64(session_.media(), session_.description(), 1, &record,
                                         &sampleTime),
              noErr);
    EXPECT_EQ(sampleTime, 3);
    EXPECT_EQ(GetMediaDuration(session_.media()), 5);
}

TEST_F(MediaTest, ImpossibleSamplesAreRefusedAndNothingIsAdded) {
    struct Case {
        const char* what;
        SampleReference64Record record;
    };
    // A video record of size 10 that claims two samples; this media takes exactly one sample per
    // record.
    SampleReference64Record twoSamples = SampleRecord(0, 10, 1);
    twoSamples.numberOfSamples = 2;
    // The two offset cases show the bound: an offset of 2^63, or 2^63 - 5 plus a size of 10, which
    // ends at 2^63 + 5.
    const Case cases[] = {
        {"size 0", SampleRecord(0, 0, 1)},
        {"duration 0", SampleRecord(0, 10, 0)},
        {"negative duration", SampleRecord(0, 10, -1)},
        {"offset at 2^63", SampleRecord(std::uint64_t{1} << 63, 10, 1)},
        {"sample reaching past 2^63", SampleRecord((std::uint64_t{1} << 63) - 5, 10, 1)},
        {"two samples in one record", twoSamples},
    };
    for (const Case& c : cases) {
        EXPECT_NE(Add(c.record), noErr) << c.what;
    }
    // No refused record adds any time to the media.
    EXPECT_EQ(GetMediaDuration(session_.media()), 0);
}

TEST_F(MediaTest, MediaDurationNeverOverflows) {
    const TimeValue max = std::numeric_limits<TimeValue>::max();
    // The first two records bring the duration to (max - 1) + 1 = max; a third record of 1 would
    // need max + 1, so it is refused and the duration stays at max.
    EXPECT_EQ(Add(SampleRecord(0, 10, max - 1)), noErr);
    EXPECT_EQ(Add(SampleRecord(10, 10, 1)), noErr);
    EXPECT_NE(Add(SampleRecord(20, 10, 1)), noErr);
    EXPECT_EQ(GetMediaDuration(session_.media()), max);
}

TEST_F(MediaTest, DescriptionMustNameAReferenceOfTheMediaAndStayTheSame) {
    // Only one data reference exists, so index 2 names none and the record is refused.
    Description().dataRefIndex = 2;
    EXPECT_NE(Add(SampleRecord(0, 10, 1)), noErr);
    Description().dataRefIndex = 1;
    EXPECT_EQ(Add(SampleRecord(0, 10, 1)), noErr);
    // The width changes after the media has taken a sample under this description, so a later
    // sample under the altered description is refused; the duration of 1 counts only the accepted
    // sample.
    Description().width = 640;
    EXPECT_NE(Add(SampleRecord(10, 10, 1)), noErr);
    EXPECT_EQ(GetMediaDuration(session_.media()), 1);
}

TEST_F(MediaTest, RecordsAndDescriptionMustBeThere) {
    SampleReference64Record record = SampleRecord(0, 10, 1);
    // A count of 0, a null record array, and a 40-byte handle too small for an image description
    // are each refused.
    EXPECT_NE(
        AddMediaSampleReferences64(session_.media(), session_.description(), 0, &record, nullptr),
        noErr);
    EXPECT_NE(
        AddMediaSampleReferences64(session_.media(), session_.description(), 1, nullptr, nullptr),
        noErr);
    Handle small = NewHandleClear(40);
    EXPECT_NE(AddMediaSampleReferences64(session_.media(), small, 1, &record, nullptr), noErr);
    DisposeHandle(small);
}

// A sound media's record is a chunk: whole sample frames of duration 1 that fill its size, under
// a description that states its sample frames. The media's duration counts sample frames.
TEST_F(MediaTest, ASoundMediaTakesChunksOfWholeSampleFrames) {
    // A second track, with volume 0x100, for a sound media whose time scale of 48000 counts sample
    // frames.
    const Track track = NewMovieTrack(session_.movie(), 0, 0, 0x100);
    const Media sound = NewTrackMedia(track, SoundMediaType, 48000, nullptr, 0);
    ASSERT_NE(sound, nullptr);
    Handle source = MakeDataReference("/clips/take.mov");
    Handle handle = NewHandleClear(sizeof(SoundDescription));
    auto& d = *reinterpret_cast<SoundDescription*>(*handle);
    d.descSize = sizeof(SoundDescription);
    d.dataFormat = FourCharCode('t', 'w', 'o', 's');
    d.numChannels = 2;
    d.sampleSize = 16;
    // The sample rate is 16.16 fixed point, so 48000 Hz is shifted left by 16.
    d.sampleRate = 48000u << 16;
    // The new reference's index is written straight into the description's dataRefIndex.
    ASSERT_EQ(AddMediaDataRef(sound, &d.dataRefIndex, source, kAlias), noErr);
    const auto chunk = [](std::uint64_t offset, std::int32_t frames, std::uint32_t size,
                          TimeValue duration) {
        SampleReference64Record record = SampleRecord(offset, size, duration);
        record.numberOfSamples = frames;
        return record;
    };
    const auto add = [&](SampleReference64Record record) {
        return AddMediaSampleReferences64(sound, handle, 1, &record, nullptr);
    };
    struct Case {
        const char* what;
        SampleReference64Record record;
    };
    // One sample frame is 2 channels of 16 bits, 4 bytes, so 10 frames need 40: 39 is no whole
    // count of frames, 44 is 11 frames rather than 10, and a duration of 2 or zero frames are
    // refused as well.
    const Case cases[] = {
        {"a size of no whole sample frames", chunk(0, 10, 39, 1)},
        {"a size that is not the frames'", chunk(0, 10, 44, 1)},
        {"sample frames lasting 2", chunk(0, 10, 40, 2)},
        {"no sample frames", chunk(0, 0, 4, 1)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(add(c.record), runtime::paramErr) << c.what;
    }
    // With 24-bit samples, 10 frames of 2 channels would fill 60 bytes exactly, and the chunk is
    // still refused.
    d.sampleSize = 24;  // version 0 states 16-bit samples only
    EXPECT_EQ(add(chunk(0, 10, 60, 1)), runtime::paramErr);
    d.sampleSize = 16;
    d.version = 1;
    EXPECT_EQ(add(chunk(0, 10, 40, 1)), runtime::paramErr);
    d.version = 0;
    EXPECT_EQ(GetMediaDuration(sound), 0);
    // Two accepted chunks of 10 and 5 frames (40 and 20 bytes) give a duration of 10 + 5 = 15
    // sample frames.
    EXPECT_EQ(add(chunk(0, 10, 40, 1)), noErr);
    EXPECT_EQ(add(chunk(1000, 5, 20, 1)), noErr);
    EXPECT_EQ(GetMediaDuration(sound), 15);
    d.numChannels = 1;  // one description for every chunk
    // Five mono 16-bit frames do fill 10 bytes, yet the chunk is refused because the description
    // no longer matches the one the earlier chunks used.
    EXPECT_EQ(add(chunk(2000, 5, 10, 1)), runtime::paramErr);
    DisposeHandle(handle);
    DisposeHandle(source);
}

// The media lasts 4 after one record; only an insert of the whole 0 to 4 at track time 0 and rate
// fixed1, or an insert of nothing, is accepted.
TEST_F(MediaTest, InsertMediaIntoTrackTakesTheWholeMediaAtRateOne) {
    EXPECT_EQ(Add(SampleRecord(0, 10, 4)), noErr);
    EXPECT_NE(InsertMediaIntoTrack(session_.track(), 0, 0, 5, fixed1), noErr);  // beyond media
    EXPECT_NE(InsertMediaIntoTrack(session_.track(), 0, 0, 4, 2 * fixed1), noErr);
    EXPECT_NE(InsertMediaIntoTrack(session_.track(), 3, 0, 4, fixed1), noErr);  // leaves a gap
    EXPECT_EQ(InsertMediaIntoTrack(session_.track(), 0, 0, 0, fixed1), noErr);  // nothing
    EXPECT_EQ(InsertMediaIntoTrack(session_.track(), 0, 0, 4, fixed1), noErr);
}

// Both calls answer noErr while the movie is alive; after DisposeMovie the same kind of call
// answers invalidMedia.
TEST_F(MediaTest, BeginAndEndMediaEditsAnswerForALiveMedia) {
    EXPECT_EQ(BeginMediaEdits(session_.media()), noErr);
    EXPECT_EQ(EndMediaEdits(session_.media()), noErr);
}

// A sound track may follow the video track; each track holds one media.
TEST_F(MediaTest, OneMediaPerTrack) {
    // The SetUp track already holds its video media, so a second NewTrackMedia on it returns
    // nullptr.
    EXPECT_EQ(NewTrackMedia(session_.track(), VideoMediaType, 25, nullptr, 0), nullptr);
    const Track sound = NewMovieTrack(session_.movie(), 0, 0, 0x100);
    ASSERT_NE(sound, nullptr);
    EXPECT_NE(NewTrackMedia(sound, SoundMediaType, 48000, nullptr, 0), nullptr);
    EXPECT_EQ(NewTrackMedia(sound, SoundMediaType, 48000, nullptr, 0), nullptr);
}

TEST(Media, NewTrackMediaNeedsVideoOrSoundAndAPositiveTimeScale) {
    TempDir dir;
    MovieSession session;
    ASSERT_EQ(session.Create(Utf8FromPath(dir / "take-new.mov")), noErr);
    // Width and height are 16.16 fixed values made with FixRatio; volume 0 suits a video track.
    Track track = NewMovieTrack(session.movie(), FixRatio(64, 1), FixRatio(48, 1), 0);
    ASSERT_NE(track, nullptr);
    // A zero or negative time scale, a media type other than video or sound, and a plain handle
    // given as a data reference are each refused; only the last call succeeds.
    EXPECT_EQ(NewTrackMedia(track, VideoMediaType, 0, nullptr, 0), nullptr);
    EXPECT_EQ(NewTrackMedia(track, VideoMediaType, -25, nullptr, 0), nullptr);
    EXPECT_EQ(NewTrackMedia(track, FourCharCode('t', 'e', 'x', 't'), 25, nullptr, 0), nullptr);
    Handle plain = NewHandleClear(4);
    EXPECT_EQ(NewTrackMedia(track, VideoMediaType, 25, plain, kAlias), nullptr);
    DisposeHandle(plain);
    EXPECT_NE(NewTrackMedia(track, VideoMediaType, 25, nullptr, 0), nullptr);
}

TEST(Media, DisposedMovieTakesItsTrackAndMediaAlong) {
    TempDir dir;
    MovieSession session;
    ASSERT_EQ(session.Create(Utf8FromPath(dir / "take-new.mov")), noErr);
    ASSERT_EQ(session.AddVideoTrack("/clips/take.mov"), noErr);
    // The track and media are copied before DisposeMovie so the test can still call on them
    // afterwards; those calls then answer nullptr, invalidMedia and 0.
    const Track track = session.track();
    const Media media = session.media();
    DisposeMovie(session.movie());
    EXPECT_EQ(NewTrackMedia(track, VideoMediaType, 25, nullptr, 0), nullptr);
    EXPECT_EQ(BeginMediaEdits(media), runtime::invalidMedia);
    EXPECT_EQ(GetMediaDuration(media), 0);
}

}  // namespace
}  // namespace tarnwick::test
