// The movie writer over a recording stand-in for the movie services: the calls it makes, in
// their order, and what it makes of their answers.
#include "movie/quicktime_movie.h"
#include "tests/support/atom_bytes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "movie/movie_mark.h"
#include "tests/movie/recording_movie_services.h"
#include "tests/support/temp_files.h"

namespace {

namespace fs = std::filesystem;
using Calls = std::vector<std::string>;

// The compressor type each test hands AddVideoTrack; the description test expects it back
// unchanged in cType.
constexpr OSType kVXHD = FourCharCode('V', 'X', 'H', 'D');

// What CreateMovieFile asks when it succeeds. The storage is made from a data reference to a
// hidden part name in the working folder, not to take-new.mov itself. The text made for that
// reference is released as soon as the reference exists. text, outputRef and handler are the names
// the recording gives those values.
const Calls kCreateCalls = {
    "CFStringCreateWithCString(null, \".tarnwick-N.part\", 0x8000100)",
    "QTNewDataReferenceFromFullPathCFString(text, -1, 0)",
    "CFRelease(text)",
    "CreateMovieStorage(outputRef, 'alis', 'TVOD', -2, 0x90000000)",
};

// What AddVideoTrack(1920, 1080, kVXHD, "Vellix HD", 25, "take.mov") asks. Width and height go in
// as 16.16 values: 1920 << 16 is 0x7800000 and 1080 << 16 is 0x4380000. The cleared 86-byte handle
// is the image description, the media's time scale is the rate 25, and the source gets a reference
// of its own, added to the media before BeginMediaEdits.
const Calls kTrackCalls = {
    "FixRatio(1920, 1)",
    "FixRatio(1080, 1)",
    "NewMovieTrack(movie, 0x7800000, 0x4380000, 0)",
    "NewHandleClear(86)",
    "c2pstrcpy(\"Vellix HD\")",
    "NewTrackMedia(track, 'vide', 25, null, 0)",
    "CFStringCreateWithCString(null, \"take.mov\", 0x8000100)",
    "QTNewDataReferenceFromFullPathCFString(text, -1, 1)",
    "CFRelease(text)",
    "AddMediaDataRef(media, &description.dataRefIndex, sourceRef, 'alis')",
    "BeginMediaEdits(media)",
};

// The store Close makes once the media are finished: the movie goes into the storage, then
// storage, component and movie are let go in that order; a discard makes the last three without
// AddMovieToStorage.
const Calls kStoreCalls = {
    "AddMovieToStorage(movie, handler)",
    "CloseMovieStorage(handler)",
    "CloseComponent(handler)",
    "DisposeMovie(movie)",
};

// Concatenates call lists in the order given, so an expected run is written as its phases.
Calls Join(std::initializer_list<Calls> parts) {
    Calls all;
    for (const Calls& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// What Close asks for the video media, duration being what GetMediaDuration answers: edits end and
// the media's whole length goes in at time 0 of the track. One frame of 1001 gives 1001; a track
// with no frames gives 0.
Calls FinishCalls(int duration) {
    return {"EndMediaEdits(media)", "GetMediaDuration(media)",
            "InsertMediaIntoTrack(track, 0, 0, " + std::to_string(duration) + ", 0x10000)"};
}

// The handles a video movie releases last, after the store or the discard: the source's reference,
// the output's reference, then the image description.
const Calls kDisposeAll = {"DisposeHandle(sourceRef)", "DisposeHandle(outputRef)",
                           "DisposeHandle(description)"};

// The call that hands over the bytes of one copied sample, in the handle kept for them.
std::string CopyCall(const std::string& media, std::uint32_t size, TimeValue duration,
                     const std::string& description, std::int32_t count) {
    // count is the number of samples the bytes hold, 1 for a video frame and the sample frames for
    // a sound chunk; the handle is recorded as sampleBytes whatever its size.
    return "AddMediaSample(" + media + ", sampleBytes, 0, " + std::to_string(size) + ", " +
           std::to_string(duration) + ", " + description + ", " + std::to_string(count) +
           ", 0, &time)";
}

// The source as a self-contained movie's copies read it: each byte is the low byte of its
// offset; every read is kept, and answered as the test says.
class SourceBytes : public SampleSource {
  public:
    // The range is recorded before the answer is looked at, so a refused read still counts as one.
    // Bytes are written only when answer is Read: the range 0x1000 to 0x1400 fills 1024 bytes that
    // run 0x00 to 0xFF four times, into[0] being the byte of offset 0x1000.
    SampleRead Read(std::uint64_t start, std::uint64_t end, unsigned char* into) override {
        reads.emplace_back(start, end);
        for (std::uint64_t at = start; answer == SampleRead::Read && at < end; ++at) {
            into[at - start] = static_cast<unsigned char>(at);
        }
        return answer;
    }
    // The bytes Read gives for the same range, as a string, so a test can compare them with what
    // the runtime was handed.
    static std::string Between(std::uint64_t start, std::uint64_t end) {
        std::string bytes;
        for (std::uint64_t at = start; at < end; ++at) {
            bytes += static_cast<char>(at);
        }
        return bytes;
    }

    // Every range asked for, in order, as start and end offsets.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> reads;
    // The answer every read gives; a test sets Unreadable or Stopped to make the reader refuse.
    SampleRead answer = SampleRead::Read;
};

using tarnwick::test::Atom;
using OldMovie = CQuickTimeMovie::OldMovie;
using StoreResult = CQuickTimeMovie::StoreResult;

// Replaces the whole file with bytes.
void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The file's whole contents, read as one string.
std::string ReadBytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// Each test runs in a folder of its own, where the writer places the movies it stores.
class QuickTimeMovieTest : public testing::Test {
  protected:
    // The working folder becomes the test's own, so relative names such as take-new.mov and the
    // hidden part name land in dir_, where Names sees them. The recording starts empty for each
    // test, and tests that loop start it again for each case.
    void SetUp() override {
        StartRecording();
        previous_ = fs::current_path();
        fs::current_path(dir_.path());
    }
    // The earlier folder is restored before dir_ is destroyed with the fixture.
    void TearDown() override { fs::current_path(previous_); }

    // The names in the test's folder, sorted.
    std::vector<std::string> Names() const {
        // Sorted because directory iteration has no set order, so the lists compare as values.
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(dir_.path())) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // The folder the test runs in.
    tarnwick::test::TempDir dir_;
    // The working folder before SetUp, for TearDown to restore.
    fs::path previous_;

    // The shared start of most tests. The && means AddVideoTrack is never asked when the movie
    // file could not be made, so the recording then holds kCreateCalls or less.
    bool CreateAndAddTrack(CQuickTimeMovie& movie) {
        return movie.CreateMovieFile("take-new.mov") &&
               movie.AddVideoTrack(1920, 1080, kVXHD, "Vellix HD", 25, "take.mov");
    }
};

// A reference movie places its frame as one reference record and copies nothing. The inner scope
// ends the writer, so any release its destructor makes is in the recording before the comparison.
TEST_F(QuickTimeMovieTest, AWholeRunMakesTheseCallsInThisOrder) {
    {
        CQuickTimeMovie movie;
        ASSERT_TRUE(CreateAndAddTrack(movie));
        EXPECT_EQ(movie.AddFrame(0x1000, 0x1400, 1001), FramePlacement::Placed);
        movie.Close(OldMovie::Replace);
    }
    Calls sample = {"AddMediaSampleReferences64(media, description, 1, &time)"};
    EXPECT_EQ(Recording().calls, Join({kCreateCalls, kTrackCalls, sample, FinishCalls(1001),
                                       kStoreCalls, kDisposeAll}));
}

// The self-contained movie asks the runtime to copy each frame from the source's data reference,
// the one the sample description names; a discarded movie is released and never stored.
TEST_F(QuickTimeMovieTest, ASelfContainedMovieCopiesEachFrameAndADiscardedOneIsNotStored) {
    // Both ways out of the same copied frame. freeSpace is set past 32 bits (0x123456789), so
    // FreeSpace must pass the full 64-bit value on; that call is why DataHGetFreeSpace64 heads the
    // copy calls below.
    for (const bool discard : {false, true}) {
        SCOPED_TRACE(discard ? "discarded" : "closed");
        StartRecording().freeSpace = 0x123456789ull;
        SourceBytes source;
        {
            CQuickTimeMovie movie(MovieKind::SelfContained, &source);
            ASSERT_TRUE(CreateAndAddTrack(movie));
            EXPECT_EQ(movie.FreeSpace(), 0x123456789ull);
            EXPECT_EQ(movie.AddFrame(0x1000, 0x1400, 1001), FramePlacement::Placed);
            if (discard) {
                movie.Discard();
            } else {
                EXPECT_EQ(movie.Close(OldMovie::Replace), StoreResult::Stored);
            }
        }
        // The 1024-byte handle is made for the first frame, which is 0x400 bytes long, before its
        // copy is asked. A discard skips FinishCalls and AddMovieToStorage. In both cases
        // sampleBytes is released after the three handles of kDisposeAll.
        const Calls copy = {"DataHGetFreeSpace64(handler)", "NewHandleClear(1024)",
                            CopyCall("media", 0x400, 1001, "description", 1)};
        const Calls disposeAll = Join({kDisposeAll, {"DisposeHandle(sampleBytes)"}});
        const Calls release = {"CloseMovieStorage(handler)", "CloseComponent(handler)",
                               "DisposeMovie(movie)"};
        EXPECT_EQ(Recording().calls,
                  discard ? Join({kCreateCalls, kTrackCalls, copy, release, disposeAll})
                          : Join({kCreateCalls, kTrackCalls, copy, FinishCalls(1001), kStoreCalls,
                                  disposeAll}));
        // The frame was read once, over exactly its range, and the runtime got those bytes as a
        // 0x400-byte sample.
        ASSERT_EQ(Recording().samples.size(), 1u);
        EXPECT_EQ(source.reads, (decltype(source.reads){{0x1000, 0x1400}}));
        EXPECT_EQ(Recording().copiedBytes, std::vector{SourceBytes::Between(0x1000, 0x1400)});
        EXPECT_EQ(Recording().samples[0].dataSize, 0x400u);
    }
}

// A copy whose bytes the tool's reader could not give is not handed over; one the runtime refuses
// says why. Without a source of sample bytes nothing can be copied: the movie is lost.
TEST_F(QuickTimeMovieTest, ACopyTheReaderOrTheRuntimeRefusesTellsWhy) {
    // read is what the reader answers and refusal what the runtime answers the first copy.
    // placement is what AddFrame must then return, and copiesAsked is how many copies reach the
    // runtime.
    struct Case {
        const char* what;
        SampleRead read;
        OSErr refusal;
        FramePlacement placement;
        std::size_t copiesAsked;
        bool hasSource = true;
    };
    // A read that fails or is stopped never reaches the runtime, with 0 copies asked, and its
    // answer becomes the placement. A full disk, a file too large and a failed write all give
    // MovieUnwritable, and -2014 gives MovieFull. With no source the frame is refused at once: no
    // read and no handle.
    const Case cases[] = {
        {"bytes that could not be read", SampleRead::Unreadable, noErr, FramePlacement::Unreadable,
         0},
        {"a stop while a failing read was tried again", SampleRead::Stopped, noErr,
         FramePlacement::Stopped, 0},
        {"a full disk", SampleRead::Read, dskFulErr, FramePlacement::MovieUnwritable, 1},
        {"a file past the size the system allows", SampleRead::Read, fsDataTooBigErr,
         FramePlacement::MovieUnwritable, 1},
        {"a failed write", SampleRead::Read, ioErr, FramePlacement::MovieUnwritable, 1},
        {"a full media", SampleRead::Read, -2014, FramePlacement::MovieFull, 1},  // invalidDuration
        {"no source of sample bytes", SampleRead::Read, noErr, FramePlacement::MovieUnwritable, 0,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Copy number 0 is answered with the case's refusal; noErr lets it through.
        StartRecording().copyRefusals = {{0, c.refusal}};
        SourceBytes source;
        source.answer = c.read;
        CQuickTimeMovie movie(MovieKind::SelfContained, c.hasSource ? &source : nullptr);
        ASSERT_TRUE(CreateAndAddTrack(movie));
        EXPECT_EQ(movie.AddFrame(0x1000, 0x1400, 1), c.placement);
        // A second frame of 4 GiB is refused as TooLarge whatever the first one gave, and it adds
        // no read, copy or handle: the counts below still match the first frame alone.
        EXPECT_EQ(movie.AddFrame(0, std::uint64_t{1} << 32, 1), FramePlacement::TooLarge);
        EXPECT_EQ(Recording().copiesAsked, c.copiesAsked);
        EXPECT_EQ(source.reads.size(), c.hasSource ? 1u : 0u);
        // The shared handle is made before the read, so it exists even when the read then fails;
        // only a missing source prevents it.
        EXPECT_EQ(
            std::count(Recording().calls.begin(), Recording().calls.end(), "NewHandleClear(1024)"),
            c.hasSource ? 1 : 0);
    }
}

// The copies share one handle for their bytes, made anew only for a sample larger than it holds:
// then half as large again as before, or the sample's size where that is more.
TEST_F(QuickTimeMovieTest, CopiesShareOneHandleThatGrowsWithTheSamples) {
    // Sizes traced: 0x400 makes a 1024-byte handle, and 0x200 fits in it. 0x500 (1280) does not,
    // so the next handle is the larger of 1024 * 1.5 = 1536 and 1280, which is 1536. 0x800 (2048)
    // does not fit 1536, and 1536 * 1.5 = 2304 beats 2048. Each old handle is released before the
    // next is made.
    SourceBytes source;
    {
        CQuickTimeMovie movie(MovieKind::SelfContained, &source);
        ASSERT_TRUE(CreateAndAddTrack(movie));
        for (const std::uint64_t size : {0x400, 0x200, 0x500, 0x800}) {
            EXPECT_EQ(movie.AddFrame(0x1000, 0x1000 + size, 1), FramePlacement::Placed);
        }
        movie.Discard();
    }
    const Calls copies = {"NewHandleClear(1024)",
                          CopyCall("media", 0x400, 1, "description", 1),
                          CopyCall("media", 0x200, 1, "description", 1),
                          "DisposeHandle(sampleBytes)",
                          "NewHandleClear(1536)",
                          CopyCall("media", 0x500, 1, "description", 1),
                          "DisposeHandle(sampleBytes)",
                          "NewHandleClear(2304)",
                          CopyCall("media", 0x800, 1, "description", 1)};
    const Calls release = {"CloseMovieStorage(handler)", "CloseComponent(handler)",
                           "DisposeMovie(movie)"};
    // The last handle is released after the movie's own three handles.
    EXPECT_EQ(Recording().calls, Join({kCreateCalls,
                                       kTrackCalls,
                                       copies,
                                       release,
                                       kDisposeAll,
                                       {"DisposeHandle(sampleBytes)"}}));
    // The fourth copy carries the 0x800 bytes from 0x1000, whole, in the 2304-byte handle.
    ASSERT_EQ(Recording().copiedBytes.size(), 4u);
    EXPECT_EQ(Recording().copiedBytes[3], SourceBytes::Between(0x1000, 0x1800));
}

// Close comes before the check, so the recorded description is the one the runtime was given when
// the track was built.
TEST_F(QuickTimeMovieTest, TheSampleDescriptionIsFilledAsTheRuntimeExpects) {
    CQuickTimeMovie movie;
    ASSERT_TRUE(CreateAndAddTrack(movie));
    movie.Close(OldMovie::Replace);
    const ImageDescription& d = Recording().description;
    // 86 matches the handle NewHandleClear(86) made.
    EXPECT_EQ(d.idSize, 86);
    EXPECT_EQ(d.cType, kVXHD);
    // The index AddMediaDataRef wrote through &description.dataRefIndex, which is the source's
    // reference.
    EXPECT_EQ(d.dataRefIndex, 1);
    EXPECT_EQ(d.version, 1);
    EXPECT_EQ(d.vendor, FourCharCode('Z', 'O', 'R', 'V'));
    EXPECT_EQ(d.width, 1920);
    EXPECT_EQ(d.height, 1080);
    // A length-prefixed name: the byte 9, then the nine characters of Vellix HD, as c2pstrcpy
    // produced them.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(d.name), 10), "\x09Vellix HD");
    // Everything else stays as allocated.
    EXPECT_EQ(d.resvd1 | d.resvd2 | d.revisionLevel | d.temporalQuality | d.spatialQuality |
                  d.hRes | d.vRes | d.dataSize | d.frameCount | d.depth | d.clutID,
              0);
}

// The sound track comes after the video track and refers to the source through a reference of
// its own; each chunk is one record of its sample frames, copied from that reference in a
// self-contained movie; Close finishes the video media, then the sound media.
TEST_F(QuickTimeMovieTest, ASoundTrackBesideTheVideoMakesTheseCalls) {
    // The format is 48000 Hz, 2 channels of 3 bytes, little-endian integer: 6 bytes per sample
    // frame. The chunk of 6 * 1601 = 9606 bytes therefore holds 1601 sample frames, the count and
    // duration checked below.
    for (const MovieKind kind : {MovieKind::Reference, MovieKind::SelfContained}) {
        SCOPED_TRACE(kind == MovieKind::Reference ? "reference" : "self-contained");
        StartRecording();
        SourceBytes source;
        {
            CQuickTimeMovie movie(kind, &source);
            ASSERT_TRUE(CreateAndAddTrack(movie));
            ASSERT_TRUE(
                movie.AddSoundTrack({48000, 2, 3, SampleEncoding::Integer, false}, "take.mov"));
            EXPECT_EQ(movie.AddSoundChunk(0, 0x1000, 0x1000 + 6 * 1601), FramePlacement::Placed);
            EXPECT_EQ(movie.AddFrame(0x4000, 0x4400, 1001), FramePlacement::Placed);
            // A one-byte chunk, less than one 6-byte sample frame, comes back MovieFull and leaves
            // no call in the recording.
            EXPECT_EQ(movie.AddSoundChunk(0, 0x4400, 0x4401), FramePlacement::MovieFull);
            movie.Close(OldMovie::Replace);
        }
        const bool copies = kind == MovieKind::SelfContained;
        // NewMovieTrack with zero width and height makes the sound track. Its 72-byte handle is a
        // version 2 description, and the media's time scale is the sample rate.
        const Calls soundTrack = {
            "NewMovieTrack(movie, 0x0, 0x0, 256)",
            "NewHandleClear(72)",
            "NewTrackMedia(soundTrack, 'soun', 48000, null, 0)",
            "CFStringCreateWithCString(null, \"take.mov\", 0x8000100)",
            "QTNewDataReferenceFromFullPathCFString(text, -1, 1)",
            "CFRelease(text)",
            "AddMediaDataRef(soundMedia, &soundDescription.dataRefIndex, soundRef, 'alis')",
            "BeginMediaEdits(soundMedia)",
        };
        // In a copying movie the first handle is sized for the sound chunk, 9606 bytes. The
        // 0x400-byte frame after it fits, so no second handle is made.
        const Calls samples =
            copies ? Calls{"NewHandleClear(9606)",
                           CopyCall("soundMedia", 6 * 1601, 1, "soundDescription", 1601),
                           CopyCall("media", 0x400, 1001, "description", 1)}
                   : Calls{"AddMediaSampleReferences64(soundMedia, soundDescription, 1, &time)",
                           "AddMediaSampleReferences64(media, description, 1, &time)"};
        // Sound is finished after the video; its duration of 1601 is the sample frames placed.
        const Calls finishSound = {"EndMediaEdits(soundMedia)", "GetMediaDuration(soundMedia)",
                                   "InsertMediaIntoTrack(soundTrack, 0, 0, 1601, 0x10000)"};
        // The sound track's handles go after the video's, with sampleBytes last when copies were
        // made.
        Calls disposeSound = {"DisposeHandle(soundRef)", "DisposeHandle(soundDescription)"};
        if (copies) {
            disposeSound.push_back("DisposeHandle(sampleBytes)");
        }
        EXPECT_EQ(Recording().calls,
                  Join({kCreateCalls, kTrackCalls, soundTrack, samples, FinishCalls(1001),
                        finishSound, kStoreCalls, kDisposeAll, disposeSound}));
        // Only the placed chunk is recorded; the refused one-byte chunk left no record.
        ASSERT_EQ(Recording().soundChunks.size(), 1u);
        const SampleReference64Record& chunk = Recording().soundChunks[0];
        // A copy's bytes are the reader's: the record handed over has no offset.
        EXPECT_EQ(chunk.dataOffset.lo, copies ? 0u : 0x1000u);
        if (copies) {
            EXPECT_EQ(source.reads,
                      (decltype(source.reads){{0x1000, 0x1000 + 6 * 1601}, {0x4000, 0x4400}}));
            EXPECT_EQ(Recording().copiedBytes[0], SourceBytes::Between(0x1000, 0x1000 + 6 * 1601));
        }
        // The record holds the chunk's bytes, its sample frames and a duration of 1 per sample
        // frame.
        EXPECT_EQ(chunk.dataSize, 6u * 1601);
        EXPECT_EQ(chunk.numberOfSamples, 1601);
        EXPECT_EQ(chunk.durationPerSample, 1);
    }
}

// The calls that add the sound track of a suffix ("" for soundTrack, "2" for soundTrack2) whose
// description has descriptionSize bytes, at rate.
Calls SoundTrackCalls(const std::string& n, int descriptionSize, int rate) {
    // n also suffixes the track, media, reference and description names, and rate is the media's
    // time scale.
    return {"NewMovieTrack(movie, 0x0, 0x0, 256)",
            "NewHandleClear(" + std::to_string(descriptionSize) + ")",
            "NewTrackMedia(soundTrack" + n + ", 'soun', " + std::to_string(rate) + ", null, 0)",
            "CFStringCreateWithCString(null, \"take.mov\", 0x8000100)",
            "QTNewDataReferenceFromFullPathCFString(text, -1, 1)",
            "CFRelease(text)",
            "AddMediaDataRef(soundMedia" + n + ", &soundDescription" + n +
                ".dataRefIndex, soundRef" + n + ", 'alis')",
            "BeginMediaEdits(soundMedia" + n + ")"};
}

// A camera's mono tracks: each sound track has a track, a media, a description and a reference to
// the source of its own, numbered in the order added; a chunk goes to the track its number names
// however the chunks alternate in the source, and a self-contained movie copies them in the order
// they came. A format no description states adds no track and takes no number; a chunk for a
// number never given asks nothing. Close finishes the video, then each sound media in order.
TEST_F(QuickTimeMovieTest, SoundTracksAreNumberedInTheOrderAddedEachWithMediaOfItsOwn) {
    // A chunk in the test's terms. End works in 64 bits, so frames * frameBytes cannot wrap.
    struct Chunk {
        std::size_t track;
        std::uint64_t start;
        std::uint32_t frames;
        std::uint32_t frameBytes;
        std::uint64_t End() const { return start + std::uint64_t{frames} * frameBytes; }
    };
    // 24-bit then 16-bit mono, alternating, with a frame between the pairs.
    const Chunk chunks[] = {{0, 0x1000, 1602, 3},
                            {1, 0x1000 + 3 * 1602, 1602, 2},
                            {0, 0x3400, 1601, 3},
                            {1, 0x3400 + 3 * 1601, 1601, 2}};
    // Traced sizes: track 0 has 3-byte samples, giving 1602 * 3 = 4806 and 1601 * 3 = 4803 bytes.
    // Track 1 has 2-byte samples, giving 3204 and 3202 bytes. The chunk at 0x3400 starts where the
    // frame from 0x3000 to 0x3400 ends.
    for (const MovieKind kind : {MovieKind::Reference, MovieKind::SelfContained}) {
        SCOPED_TRACE(kind == MovieKind::Reference ? "reference" : "self-contained");
        StartRecording();
        SourceBytes source;
        {
            CQuickTimeMovie movie(kind, &source);
            ASSERT_TRUE(CreateAndAddTrack(movie));
            ASSERT_TRUE(
                movie.AddSoundTrack({48000, 1, 3, SampleEncoding::Integer, false}, "take.mov"));
            ASSERT_TRUE(
                movie.AddSoundTrack({48000, 1, 2, SampleEncoding::Integer, true}, "take.mov"));
            // Five bytes per sample has no description, so this track is refused and takes no
            // number. Chunks for number 2 and for SIZE_MAX then come back MovieFull with no call.
            EXPECT_FALSE(
                movie.AddSoundTrack({48000, 1, 5, SampleEncoding::Integer, true}, "take.mov"));
            for (std::size_t i = 0; i < std::size(chunks); ++i) {
                if (i == 2) {
                    EXPECT_EQ(movie.AddFrame(0x3000, 0x3400, 1001), FramePlacement::Placed);
                }
                EXPECT_EQ(movie.AddSoundChunk(chunks[i].track, chunks[i].start, chunks[i].End()),
                          FramePlacement::Placed);
            }
            EXPECT_EQ(movie.AddSoundChunk(2, 0x6000, 0x6006), FramePlacement::MovieFull);
            EXPECT_EQ(movie.AddSoundChunk(SIZE_MAX, 0x6000, 0x6006), FramePlacement::MovieFull);
            movie.Close(OldMovie::Replace);
        }
        const bool copies = kind == MovieKind::SelfContained;
        const std::string media[] = {"soundMedia", "soundMedia2"};
        const std::string descriptions[] = {"soundDescription", "soundDescription2"};
        // 4806, the first chunk, is the largest sample of the run, so a copying movie makes one
        // handle only.
        Calls samples = copies ? Calls{"NewHandleClear(4806)"} : Calls{};
        for (std::size_t i = 0; i < std::size(chunks); ++i) {
            const Chunk& c = chunks[i];
            if (i == 2) {
                // The frame's sample goes in between the pairs, where the frame was added.
                samples.push_back(copies ? CopyCall("media", 0x400, 1001, "description", 1)
                                         : "AddMediaSampleReferences64(media, description, 1, "
                                           "&time)");
            }
            samples.push_back(copies ? CopyCall(media[c.track], c.frames * c.frameBytes, 1,
                                                descriptions[c.track],
                                                static_cast<std::int32_t>(c.frames))
                                     : "AddMediaSampleReferences64(" + media[c.track] + ", " +
                                           descriptions[c.track] + ", 1, &time)");
        }
        // Each sound media's duration is 1602 + 1601 = 3203 sample frames.
        const Calls finishSound = {"EndMediaEdits(soundMedia)",
                                   "GetMediaDuration(soundMedia)",
                                   "InsertMediaIntoTrack(soundTrack, 0, 0, 3203, 0x10000)",
                                   "EndMediaEdits(soundMedia2)",
                                   "GetMediaDuration(soundMedia2)",
                                   "InsertMediaIntoTrack(soundTrack2, 0, 0, 3203, 0x10000)"};
        Calls disposeSound = {"DisposeHandle(soundRef)", "DisposeHandle(soundDescription)",
                              "DisposeHandle(soundRef2)", "DisposeHandle(soundDescription2)"};
        if (copies) {
            disposeSound.push_back("DisposeHandle(sampleBytes)");
        }
        // The 24-bit track takes a 72-byte version 2 description, and the 16-bit big-endian one a
        // 36-byte version 0.
        EXPECT_EQ(Recording().calls,
                  Join({kCreateCalls, kTrackCalls, SoundTrackCalls("", 72, 48000),
                        SoundTrackCalls("2", 36, 48000), samples, FinishCalls(1001), finishSound,
                        kStoreCalls, kDisposeAll, disposeSound}));
        ASSERT_EQ(Recording().soundChunks.size(), std::size(chunks));
        for (std::size_t i = 0; i < std::size(chunks); ++i) {
            SCOPED_TRACE(i);
            const Chunk& c = chunks[i];
            // Copies hand over no offset; references carry the chunk's start.
            EXPECT_EQ(Recording().soundChunks[i].dataOffset.lo, copies ? 0u : c.start);
            EXPECT_EQ(Recording().soundChunks[i].numberOfSamples,
                      static_cast<std::int32_t>(c.frames));
            if (copies) {
                // The frame's copy came between the pairs.
                EXPECT_EQ(source.reads[i < 2 ? i : i + 1], std::make_pair(c.start, c.End()));
                EXPECT_EQ(Recording().copiedBytes[i < 2 ? i : i + 1],
                          SourceBytes::Between(c.start, c.End()));
            }
        }
        // One description per accepted track, in order: lpcm for the 24-bit track, twos for the
        // 16-bit big-endian one.
        ASSERT_EQ(Recording().soundDescriptions.size(), 2u);
        EXPECT_EQ(Recording().soundDescriptions[0].dataFormat, FourCharCode('l', 'p', 'c', 'm'));
        EXPECT_EQ(Recording().soundDescriptions[1].dataFormat, FourCharCode('t', 'w', 'o', 's'));
    }
}

// A sound track the movie services refuse at any step gives back at once the handles made for it
// and takes no number: the next track added is number 0.
TEST_F(QuickTimeMovieTest, ASoundTrackTheServicesRefuseTakesNoNumber) {
    // failing names the call the services refuse; calls is what the refused track leaves in the
    // recording, releases included.
    struct Case {
        const char* failing;
        Calls calls;  // of the refused track
    };
    const Calls soundTrack = SoundTrackCalls("", 72, 48000);
    // Refused at NewMovieTrack, nothing was made. At NewTrackMedia the cleared description is
    // released. At AddMediaDataRef the source's reference is released too, and BeginMediaEdits is
    // never asked.
    const Case cases[] = {
        {"NewMovieTrack", {soundTrack[0]}},
        {"NewTrackMedia",
         {soundTrack[0], soundTrack[1], soundTrack[2], "DisposeHandle(soundDescription)"}},
        {"AddMediaDataRef", Join({Calls(soundTrack.begin(), soundTrack.end() - 1),
                                  {"DisposeHandle(soundRef)", "DisposeHandle(soundDescription)"}})},
    };
    const SoundFormat stereo24 = {48000, 2, 3, SampleEncoding::Integer, false};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        StartRecording();
        {
            CQuickTimeMovie movie;
            ASSERT_TRUE(CreateAndAddTrack(movie));
            // -50 is answered only for this one track; clearing the map lets the next one through.
            Recording().failing[c.failing] = -50;
            EXPECT_FALSE(movie.AddSoundTrack(stereo24, "take.mov"));
            Recording().failing.clear();
            // The recorded names of this track end in 2 in every case, yet the movie numbers it 0:
            // chunk 0 is placed on it, and chunk 1 has no track.
            ASSERT_TRUE(movie.AddSoundTrack(stereo24, "take.mov"));
            EXPECT_EQ(movie.AddSoundChunk(0, 0x1000, 0x1006), FramePlacement::Placed);
            EXPECT_EQ(movie.AddSoundChunk(1, 0x1006, 0x100C), FramePlacement::MovieFull);
            movie.Close(OldMovie::Replace);
        }
        // The video has no frames, hence FinishCalls(0). The sound duration is 1, because 6 bytes
        // are one stereo 24-bit sample frame.
        EXPECT_EQ(Recording().calls,
                  Join({kCreateCalls,
                        kTrackCalls,
                        c.calls,
                        SoundTrackCalls("2", 72, 48000),
                        {"AddMediaSampleReferences64(soundMedia2, soundDescription2, 1, &time)"},
                        FinishCalls(0),
                        {"EndMediaEdits(soundMedia2)", "GetMediaDuration(soundMedia2)",
                         "InsertMediaIntoTrack(soundTrack2, 0, 0, 1, 0x10000)"},
                        kStoreCalls,
                        kDisposeAll,
                        {"DisposeHandle(soundRef2)", "DisposeHandle(soundDescription2)"}}));
    }
}

// 16-bit samples at a rate 16.16 holds take a version 0 description; every other format is
// linear PCM in a version 2 description, whose flags say float or integer and the byte order.
TEST_F(QuickTimeMovieTest, TheSoundDescriptionStatesTheFormat) {
    constexpr auto kInteger = SampleEncoding::Integer;
    constexpr auto kFloat = SampleEncoding::Float;
    // dataFormat 0 marks a format AddSoundTrack must refuse. flags is the version 2 description's
    // formatSpecificFlags, and 0 where a version 0 one is expected.
    struct Case {
        const char* name;
        SoundFormat format;
        OSType dataFormat;  // 0: the format is refused
        std::uint32_t flags;
    };
    // Version 0 holds the rate as 16.16 in 32 bits. 48000 << 16 is 3145728000, which fits. 96000
    // << 16 is 6291456000, past 4294967295, so 16-bit at 96 kHz takes version 2. twos is
    // big-endian, sowt little-endian.
    const Case cases[] = {
        {"16-bit big-endian", {48000, 2, 2, kInteger, true}, FourCharCode('t', 'w', 'o', 's'), 0},
        {"16-bit little-endian",
         {44100, 1, 2, kInteger, false},
         FourCharCode('s', 'o', 'w', 't'),
         0},
        {"16-bit at 96 kHz", {96000, 2, 2, kInteger, true}, FourCharCode('l', 'p', 'c', 'm'), 0xE},
        {"24-bit little-endian",
         {48000, 6, 3, kInteger, false},
         FourCharCode('l', 'p', 'c', 'm'),
         0xC},
        {"32-bit float big-endian",
         {48000, 2, 4, kFloat, true},
         FourCharCode('l', 'p', 'c', 'm'),
         0xB},
        {"5 bytes a sample", {48000, 2, 5, kInteger, true}, 0, 0},
        {"16-bit float", {48000, 2, 2, kFloat, true}, 0, 0},
        {"no channels", {48000, 0, 2, kInteger, true}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartRecording();
        CQuickTimeMovie movie;
        ASSERT_TRUE(CreateAndAddTrack(movie));
        // Close runs before the check so the recorded description is final; a refused format
        // leaves nothing to check.
        ASSERT_EQ(movie.AddSoundTrack(c.format, "take.mov"), c.dataFormat != 0);
        movie.Close(OldMovie::Replace);
        if (c.dataFormat == 0) {
            continue;
        }
        // Copies at an 8-byte boundary: the packed descriptions' fields are then aligned.
        ASSERT_EQ(Recording().soundDescriptions.size(), 1u);
        // The version 2 layout is read first for dataFormat and dataRefIndex, which both versions
        // are checked at. The bytes are reread as version 0 when that is what was written.
        alignas(8) SoundDescriptionV2 d;
        std::memcpy(&d, &Recording().soundDescriptions[0], sizeof d);
        EXPECT_EQ(d.dataFormat, c.dataFormat);
        EXPECT_EQ(d.dataRefIndex, 1);
        if (c.flags == 0) {
            alignas(8) SoundDescription v0;
            std::memcpy(&v0, &d, sizeof v0);
            EXPECT_EQ(v0.descSize, 36);
            EXPECT_EQ(v0.version, 0);
            EXPECT_EQ(v0.numChannels, c.format.channels);
            EXPECT_EQ(v0.sampleSize, 16);
            // 48000 Hz becomes 48000 << 16, and the sample size is in bits: 2 bytes give 16.
            EXPECT_EQ(v0.sampleRate, static_cast<std::uint32_t>(c.format.rate) << 16);
            continue;
        }
        // descSize and sizeOfStructOnly are both 72, the size of the handle made for the
        // description. Bits per channel are the bytes times 8, so 3 gives 24, and each packet is
        // one sample frame.
        EXPECT_EQ(d.descSize, 72);
        EXPECT_EQ(d.version, 2);
        EXPECT_EQ(d.sizeOfStructOnly, 72u);
        EXPECT_EQ(d.audioSampleRate, c.format.rate);
        EXPECT_EQ(d.numAudioChannels, static_cast<std::uint32_t>(c.format.channels));
        EXPECT_EQ(d.constBitsPerChannel, c.format.bytesPerSample * 8u);
        EXPECT_EQ(d.formatSpecificFlags, c.flags);
        EXPECT_EQ(d.constBytesPerAudioPacket, static_cast<std::uint32_t>(c.format.BytesPerFrame()));
        EXPECT_EQ(d.constLPCMFramesPerAudioPacket, 1u);
    }
}

// Every frame the scanner finds is a key frame: every sample is a sync sample.
TEST_F(QuickTimeMovieTest, SampleRecordsCarryOffsetSizeDurationAndSyncState) {
    // start and end are the frame's extent; lo and hi are the two halves of the 64-bit offset the
    // record must carry.
    struct Case {
        std::uint64_t start, end;
        std::uint32_t lo;
        std::int32_t hi;
    };
    // The last offset, 0x1'2345'6780, is past 4 GiB: its high half is 1 and its low half
    // 0x23456780.
    const Case cases[] = {
        {0x1000, 0x1400, 0x1000, 0},
        {0x1400, 0x2000, 0x1400, 0},
        {0x2000, 0x2010, 0x2000, 0},
        {0x2010, 0x2020, 0x2010, 0},
        {0x1'2345'6780ull, 0x1'2345'6790ull, 0x23456780, 1},  // beyond 4 GiB
    };
    CQuickTimeMovie movie;
    ASSERT_TRUE(CreateAndAddTrack(movie));
    for (const Case& c : cases) {
        EXPECT_EQ(movie.AddFrame(c.start, c.end, 1001), FramePlacement::Placed);
    }
    ASSERT_EQ(Recording().samples.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const SampleReference64Record& r = Recording().samples[i];
        EXPECT_EQ(r.dataOffset.lo, cases[i].lo) << i;
        EXPECT_EQ(r.dataOffset.hi, cases[i].hi) << i;
        EXPECT_EQ(r.dataSize, cases[i].end - cases[i].start) << i;
        EXPECT_EQ(r.durationPerSample, 1001) << i;
        EXPECT_EQ(r.numberOfSamples, 1) << i;
        // Flags of 0: each sample a sync sample.
        EXPECT_EQ(r.sampleFlags, 0) << i;
    }
}

// A sample's size must fit 32 bits and be more than zero. 4 GiB is one past that limit, an empty
// range gives 0 and a backwards one would be negative. None may reach the services, as the
// unchanged call count shows.
TEST_F(QuickTimeMovieTest, ExtentsASampleCannotDescribeAreRefusedWithoutAsking) {
    CQuickTimeMovie movie;
    ASSERT_TRUE(CreateAndAddTrack(movie));
    std::size_t callsBefore = Recording().calls.size();
    EXPECT_NE(movie.AddFrame(0, 0x1'0000'0000ull, 1), FramePlacement::Placed);  // 4 GiB
    EXPECT_NE(movie.AddFrame(0x100, 0x100, 1), FramePlacement::Placed);         // empty
    EXPECT_NE(movie.AddFrame(0x200, 0x100, 1), FramePlacement::Placed);         // backwards
    EXPECT_EQ(Recording().calls.size(), callsBefore);
    EXPECT_EQ(movie.AddFrame(0, 0xFFFF'FFFCull, 1),
              FramePlacement::Placed);  // the largest that fits
}

// A refused record is not kept: only the second frame's record is in samples, and the refusal
// leaves the writer able to place the next one.
TEST_F(QuickTimeMovieTest, ARefusedSampleIsReportedAndNothingElseChanges) {
    CQuickTimeMovie movie;
    ASSERT_TRUE(CreateAndAddTrack(movie));
    Recording().failing["AddMediaSampleReferences64"] = -50;
    EXPECT_NE(movie.AddFrame(0, 12, 1), FramePlacement::Placed);
    Recording().failing.clear();
    EXPECT_EQ(movie.AddFrame(12, 24, 1), FramePlacement::Placed);
    EXPECT_EQ(Recording().samples.size(), 1u);
}

// A writer given up halfway stores its movie only where it replaces nothing.
TEST_F(QuickTimeMovieTest, CloseRunsOnceAndTheDestructorStoresAnUnclosedMovieKeepingAnOldOne) {
    {
        // Without Close the destructor finishes and stores the movie as if an old movie were to be
        // kept. Nothing stood at take-new.mov, so the movie is stored there.
        CQuickTimeMovie movie;
        ASSERT_TRUE(CreateAndAddTrack(movie));
    }  // destroyed without Close
    Calls expected = Join({kCreateCalls, kTrackCalls, FinishCalls(0), kStoreCalls, kDisposeAll});
    EXPECT_EQ(Recording().calls, expected);
    EXPECT_EQ(Names(), std::vector<std::string>{"take-new.mov"}) << "nothing was there to keep";

    StartRecording();
    {
        CQuickTimeMovie movie;
        ASSERT_TRUE(CreateAndAddTrack(movie));
        // A second Close asks nothing, and neither does the destructor after it: the recording
        // ends as after a single Close.
        movie.Close(OldMovie::Keep);
        std::size_t afterFirstClose = Recording().calls.size();
        movie.Close(OldMovie::Replace);
        EXPECT_EQ(Recording().calls.size(), afterFirstClose);
    }
    EXPECT_EQ(Recording().calls, expected);
}

// Each failing step stops its operation; Close then releases what the earlier steps made.
TEST_F(QuickTimeMovieTest, AFailedStepStopsTheOperationAndCloseReleasesWhatWasMade) {
    // failing is the step made to fail with -108, and createOk and trackOk are what the two steps
    // must return. closeCalls is what Close then asks.
    struct Case {
        const char* failing;
        bool createOk;
        bool trackOk;
        Calls closeCalls;
    };
    const Calls storeAndDisposeOutput = Join({kStoreCalls, {"DisposeHandle(outputRef)"}});
    // Before the output reference exists, nothing is released. Once storage exists the movie is
    // stored even with no track. The video media is finished only when NewTrackMedia made it, and
    // each handle made so far is released in kDisposeAll's order.
    const Case cases[] = {
        {"QTNewDataReferenceFromFullPathCFString", false, false, {}},
        {"CreateMovieStorage", false, false, {"DisposeHandle(outputRef)"}},
        {"NewMovieTrack", true, false, storeAndDisposeOutput},
        {"NewHandleClear", true, false, storeAndDisposeOutput},
        {"NewTrackMedia", true, false,
         Join({kStoreCalls, {"DisposeHandle(outputRef)", "DisposeHandle(description)"}})},
        {"AddMediaDataRef", true, false, Join({FinishCalls(0), kStoreCalls, kDisposeAll})},
    };
    for (const Case& c : cases) {
        StartRecording();
        Recording().failing[c.failing] = -108;
        CQuickTimeMovie movie;
        bool created = movie.CreateMovieFile("take-new.mov");
        EXPECT_EQ(created, c.createOk) << c.failing;
        if (created) {
            EXPECT_EQ(movie.AddVideoTrack(1920, 1080, kVXHD, "Vellix HD", 25, "take.mov"),
                      c.trackOk)
                << c.failing;
        }
        // Cleared so that closeCalls is compared with Close's calls alone.
        Recording().calls.clear();
        movie.Close(OldMovie::Replace);
        EXPECT_EQ(Recording().calls, c.closeCalls) << c.failing;
    }
}

TEST_F(QuickTimeMovieTest, CloseTellsWhetherTheMovieWasStoredAndReleasesEverythingEither) {
    {
        CQuickTimeMovie movie;
        ASSERT_TRUE(CreateAndAddTrack(movie));
        // Close still finishes and releases everything when the store fails, and returns Failed.
        Recording().failing["AddMovieToStorage"] = -34;  // the disk is full
        Recording().calls.clear();
        EXPECT_EQ(movie.Close(OldMovie::Replace), StoreResult::Failed);
        EXPECT_EQ(Recording().calls, Join({FinishCalls(0), kStoreCalls, kDisposeAll}));
        EXPECT_EQ(movie.Close(OldMovie::Replace), StoreResult::Stored)
            << "nothing is left to store";
    }
    // A writer never given a file has nothing to store and reports Stored.
    CQuickTimeMovie unused;
    EXPECT_EQ(unused.Close(OldMovie::Keep), StoreResult::Stored);
}

// The library stores the movie under a hidden name; the writer marks it and moves it into place,
// replacing only what it judges right before: an old movie is kept where the caller says so, and
// a file that appeared meanwhile is never replaced. Nothing of the hidden name remains.
TEST_F(QuickTimeMovieTest, TheStoredMovieTakesThePathOnlyWhereItMay) {
    // A tool movie: a file type atom, an empty movie atom and the tool's mark. The trailing bytes
    // after them show whether this file was left untouched.
    const std::string oldMovie = Atom("ftyp", std::string("qt  \0\0\0\0qt  ", 12)) +
                                 Atom("moov", "") + ToolMarkAtom() + "old";
    // before is written before the writer is made, and during after the track and before Close, so
    // during stands for a file that appeared while the movie was built.
    struct Case {
        const char* what;
        OldMovie oldMovie;
        std::string before;   // what stands at the path when the writer is made; empty: nothing
        std::string during;   // what is put there before the store; empty: nothing new
        const char* failing;  // a step that fails with dskFulErr, or null
        StoreResult result;
        MovieFailure failure;
        bool placed;  // the new movie is at the path; otherwise the bytes there stay
    };
    // Keeping an old tool movie gives OldMovieKept with the reason OtherFile. A file that appeared
    // before the store is never replaced, and a failed store leaves the old movie in place.
    const Case cases[] = {
        {"replacing, nothing there", OldMovie::Replace, "", "", nullptr, StoreResult::Stored,
         MovieFailure::None, true},
        {"replacing a movie of this tool's", OldMovie::Replace, oldMovie, "", nullptr,
         StoreResult::Stored, MovieFailure::None, true},
        {"keeping, nothing there", OldMovie::Keep, "", "", nullptr, StoreResult::Stored,
         MovieFailure::None, true},
        {"keeping a movie of this tool's", OldMovie::Keep, oldMovie, "", nullptr,
         StoreResult::OldMovieKept, MovieFailure::OtherFile, false},
        {"a user's file appeared before the store", OldMovie::Replace, "", "notes\n", nullptr,
         StoreResult::Failed, MovieFailure::OtherFile, false},
        {"the disk is full", OldMovie::Replace, oldMovie, "", "AddMovieToStorage",
         StoreResult::Failed, MovieFailure::DiskFull, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartRecording();
        // The cases share the test's folder, so each starts with the path empty.
        fs::remove("take-new.mov");
        if (!c.before.empty()) {
            WriteBytes("take-new.mov", c.before);
        }
        CQuickTimeMovie movie;
        ASSERT_TRUE(CreateAndAddTrack(movie));
        if (!c.during.empty()) {
            WriteBytes("take-new.mov", c.during);
        }
        if (c.failing != nullptr) {
            Recording().failing[c.failing] = dskFulErr;
        }
        Recording().calls.clear();
        EXPECT_EQ(movie.Close(c.oldMovie), c.result);
        // The calls are the same in every case: the path is judged after the services have stored
        // and released the movie.
        EXPECT_EQ(Recording().calls, Join({FinishCalls(0), kStoreCalls, kDisposeAll}));
        if (c.result == StoreResult::Failed) {
            EXPECT_EQ(movie.LastFailure(), c.failure);
        }
        const std::string standing = c.during.empty() ? c.before : c.during;
        // A placed movie is the stored file type and movie atoms followed by the tool's mark;
        // otherwise the bytes that stood there stay.
        EXPECT_EQ(ReadBytes("take-new.mov"),
                  c.placed ? Atom("ftyp", std::string("qt  \0\0\0\0qt  ", 12)) + Atom("moov", "") +
                                 ToolMarkAtom()
                           : standing);
        // Only take-new.mov may remain: the hidden part name never does.
        EXPECT_EQ(Names(),
                  (standing.empty() && !c.placed ? std::vector<std::string>{}
                                                 : std::vector<std::string>{"take-new.mov"}));
    }
}

// A discard asks no finishing or storing: storage, component and movie are let go, then the three
// handles.
TEST_F(QuickTimeMovieTest, DiscardStoresNothingAndReleasesEverything) {
    {
        CQuickTimeMovie movie;
        ASSERT_TRUE(CreateAndAddTrack(movie));
        EXPECT_EQ(movie.AddFrame(0x1000, 0x1400, 1001), FramePlacement::Placed);
        Recording().calls.clear();
        movie.Discard();
    }  // the destructor finds nothing left
    EXPECT_EQ(
        Recording().calls,
        Join({{"CloseMovieStorage(handler)", "CloseComponent(handler)", "DisposeMovie(movie)"},
              kDisposeAll}));
}

// Whether a data reference can name the source is asked without keeping one. (The fake names the
// first reference it hands out outputRef.)
TEST_F(QuickTimeMovieTest, AskingWhetherTheSourceCanBeReferredToKeepsNothing) {
    // The check makes a data reference for the path and releases it at once, asking nothing more.
    EXPECT_TRUE(CQuickTimeMovie::CanReferTo("take.mov"));
    EXPECT_EQ(Recording().calls, (Calls{"CFStringCreateWithCString(null, \"take.mov\", 0x8000100)",
                                        "QTNewDataReferenceFromFullPathCFString(text, -1, 1)",
                                        "CFRelease(text)", "DisposeHandle(outputRef)"}));
    // A reference that cannot be resolved means the source cannot be referred to.
    Recording().failing["QTNewDataReferenceFromFullPathCFString"] = couldNotResolveDataRef;
    EXPECT_FALSE(CQuickTimeMovie::CanReferTo("/proc/self/fd/0"));
    // Without a runtime every routine fails so; the steps that need one report it.
    Recording().failing["QTNewDataReferenceFromFullPathCFString"] = -2095;
    EXPECT_TRUE(CQuickTimeMovie::CanReferTo("take.mov"));
}

// The name given has 34 characters, and AddVideoTrack refuses it.
TEST_F(QuickTimeMovieTest, ANameLongerThanItsFieldIsRefused) {
    CQuickTimeMovie movie;
    ASSERT_TRUE(movie.CreateMovieFile("take-new.mov"));
    EXPECT_FALSE(
        movie.AddVideoTrack(16, 16, kVXHD, "a compressor name of 32 characters", 25, "take.mov"));
}

// What stands at the movie's path is judged before the movie services are asked for anything:
// nothing, a movie this tool made (by either mark) or a link is left for the store to replace;
// anything else refuses the movie, saying what it is.
TEST_F(QuickTimeMovieTest, WhatStandsAtThePathIsJudgedBeforeTheServicesAreAsked) {
    // The file type atom and a movie atom holding a 100-byte mvhd build the files under test.
    const std::string fileType = Atom("ftyp", std::string("qt  \0\0\0\0qt  ", 12));
    const std::string movieAtom = Atom("moov", Atom("mvhd", std::string(100, '\0')));
    struct Case {
        const char* what;
        // make puts the case's thing at path; failure is what CreateMovieFile must record, None
        // meaning it goes ahead.
        std::function<void(const fs::path& path)> make;
        MovieFailure failure;
    };
    // The tool's mark counts only as the atom after the movie atom. The older mark counts only as
    // a Tnwk atom inside moov's udta that holds kMovieMarkText. The link points at a name that
    // does not exist.
    const Case cases[] = {
        {"nothing", [](const fs::path&) {}, MovieFailure::None},
        {"a movie with the tool's mark",
         [&](const fs::path& path) { WriteBytes(path, fileType + movieAtom + ToolMarkAtom()); },
         MovieFailure::None},
        {"a movie of an earlier version, with the runtime's mark",
         [&](const fs::path& path) {
             WriteBytes(
                 path,
                 fileType + Atom("moov", Atom("udta", Atom("Tnwk", std::string(kMovieMarkText)))));
         },
         MovieFailure::None},
        {"a link, replaced itself", [](const fs::path& path) { fs::create_symlink("other", path); },
         MovieFailure::None},
        {"a movie without a mark",
         [&](const fs::path& path) { WriteBytes(path, fileType + movieAtom); },
         MovieFailure::OtherFile},
        {"the tool's mark inside the movie atom",
         [&](const fs::path& path) { WriteBytes(path, fileType + Atom("moov", ToolMarkAtom())); },
         MovieFailure::OtherFile},
        {"a user's file", [](const fs::path& path) { WriteBytes(path, "notes\n"); },
         MovieFailure::OtherFile},
        {"a folder", [](const fs::path& path) { fs::create_directory(path); },
         MovieFailure::Folder},
        {"a pipe", [](const fs::path& path) { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); },
         MovieFailure::PipeOrSocket},
    };
    // Each case gets a fresh folder, since the folder, pipe or link one case leaves would stand in
    // the next case's way.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tarnwick::test::TempDir dir;
        const fs::path path = dir / "take-new.mov";
        c.make(path);
        StartRecording();
        CQuickTimeMovie movie;
        // CreateMovieFile returns true only for an accepted path, and LastFailure names the kind
        // of thing found otherwise.
        EXPECT_EQ(movie.CreateMovieFile(path.c_str()), c.failure == MovieFailure::None);
        EXPECT_EQ(movie.LastFailure(), c.failure);
        if (c.failure != MovieFailure::None) {
            // A refused path asks the services nothing at all.
            EXPECT_EQ(Recording().calls, Calls{});
        }
        // Discard lets go of an accepted movie without storing it.
        movie.Discard();
    }
}

}  // namespace
