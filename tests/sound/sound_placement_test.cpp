// The sound's chunks as the placement hands them to the movie: in file order, with silence made
// of the take's zero bytes in place of the chunks lost, and nothing more once the movie is lost.
#include "sound/sound_placement.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// 16-bit stereo: a sample frame is 4 bytes.
const SoundFormat kFormat{48000, 2, 2, SampleEncoding::Integer, true};
// Passed as the sound's longestSoundAlone. The case whose refused chunk spans 1004 bytes, 4 more
// than this, expects that chunk counted lost with no silence in its place, while a refused
// 400-byte chunk gets silence.
constexpr std::uint64_t kLongestSoundAlone = 1000;
// Every span of silence handed to the movie starts at this offset, so a handed pair beginning here
// is silence and any other pair is a chunk of the take.
constexpr std::uint64_t kZeros = 8000;  // where the take's longest run of zero bytes starts

using Span = std::pair<std::uint64_t, std::uint64_t>;

// One case of the parameterized test: what the sound and the movie's callbacks are given, then
// what PlaceAll must return, hand over and count. Defaults give a 4096-byte zero run, no lost
// sound, no leading silence and a movie that takes every chunk.
struct PlacementCase {
    std::string name;
    std::vector<SourceSpan> chunks;
    std::vector<LostSound> lost = {};
    // Silence is handed as pieces of this run cut to whole 4-byte sample frames. With 162 bytes,
    // 100 frames of silence go as 40, 40 and 20 frames, that is 160, 160 and 80 bytes. With 3 or 0
    // bytes no frame fits and nothing is handed.
    std::uint64_t zeroBytes = 4096;
    // With a 1000-byte run, 600 frames go as 250, 250 and 100 frames, all handed before the first
    // chunk.
    std::int64_t leadingSilence = 0;          // sample frames before the first chunk
    std::set<std::uint64_t> unreadable = {};  // chunks that start there hold bytes the scan gave up
    std::set<std::uint64_t> refused = {};     // the movie refuses what starts there
    std::set<std::uint64_t> movieLost = {};   // the movie is lost when handed what starts there
    // What the movie is handed, in order, and what the placement answers and counts.
    std::vector<Span> handed = {};
    // What PlaceAll returns; false in just the cases where the movie is lost, after which nothing
    // more is handed.
    bool placedAll = true;
    // Compared field by field. The leading fields are not checked from here but from leadingFrames
    // and leadingSilence.
    SoundAdded added = {};
    std::int64_t leadingFrames = 0;  // of the silence wanted, those placed
};

// Lets gtest print a failing case by its name rather than by its bytes.
void PrintTo(const PlacementCase& c, std::ostream* out) {
    *out << c.name;
}

// Builds expected counts positionally. Trailing arguments default to no loss, no silence and
// nothing running early, so Added(3, 300) reads as three chunks holding 300 sample frames in all.
SoundAdded Added(std::int64_t chunks, std::int64_t sampleFrames, std::int64_t lostChunks = 0,
                 std::uint64_t firstLost = 0, std::int64_t silentFrames = 0, bool runsEarly = false,
                 std::uint64_t firstEarly = 0) {
    SoundAdded added;
    added.chunks = chunks;
    added.sampleFrames = sampleFrames;
    added.lostChunks = lostChunks;
    added.firstLost = firstLost;
    added.silentFrames = silentFrames;
    added.runsEarly = runsEarly;
    added.firstEarly = firstEarly;
    return added;
}

std::vector<PlacementCase> PlacementCases() {
    // Three 400-byte chunks of 100 sample frames each, with gaps between them, so a lost span such
    // as 520..590 falls between the first and second, and 1520..1590 falls after the last.
    const std::vector<SourceSpan> three = {{100, 500}, {600, 1000}, {1100, 1500}};
    return {
        {.name = "ChunksInFileOrder",
         .chunks = three,
         .handed = {{100, 500}, {600, 1000}, {1100, 1500}},
         .added = Added(3, 300)},
        {.name = "SilenceTakesTheLostSoundsPlaceBeforeTheNextChunk",
         .chunks = three,
         .lost = {{{520, 590}, 100}},
         .handed = {{100, 500}, {kZeros, kZeros + 400}, {600, 1000}, {1100, 1500}},
         .added = Added(3, 300, 1, 520, 100)},
        {.name = "SilenceComesInChunksOfTheZerosLength",
         .chunks = three,
         .lost = {{{520, 590}, 100}},
         .zeroBytes = 162,  // 40 sample frames and 2 bytes
         .handed = {{100, 500},
                    {kZeros, kZeros + 160},
                    {kZeros, kZeros + 160},
                    {kZeros, kZeros + 80},
                    {600, 1000},
                    {1100, 1500}},
         .added = Added(3, 300, 1, 520, 100)},
        {.name = "WithoutZerosTheSoundRunsEarly",
         .chunks = three,
         .lost = {{{520, 590}, 100}},
         .zeroBytes = 3,
         .handed = {{100, 500}, {600, 1000}, {1100, 1500}},
         .added = Added(3, 300, 1, 520, 0, true, 520)},
        {.name = "UnreadableChunkIsNeverHandedOverAndSilenceTakesItsPlace",
         .chunks = three,
         .unreadable = {600},
         .handed = {{100, 500}, {kZeros, kZeros + 400}, {1100, 1500}},
         .added = Added(2, 200, 1, 600, 100)},
        {.name = "RefusedChunkGetsSilenceInItsPlace",
         .chunks = three,
         .refused = {600},
         .handed = {{100, 500}, {600, 1000}, {kZeros, kZeros + 400}, {1100, 1500}},
         .added = Added(2, 200, 1, 600, 100)},
        {.name = "RefusedChunkLongerThanSoundAloneHidesLostPicturesAndGetsNoSilence",
         .chunks = {{100, 500}, {600, 600 + kLongestSoundAlone + 4}, {1700, 2100}},
         .refused = {600},
         .handed = {{100, 500}, {600, 600 + kLongestSoundAlone + 4}, {1700, 2100}},
         .added = Added(2, 200, 1, 600)},
        {.name = "RefusedSilenceLeavesTheSoundRunningEarly",
         .chunks = three,
         .lost = {{{520, 590}, 100}},
         .refused = {kZeros},
         .handed = {{100, 500}, {kZeros, kZeros + 400}, {600, 1000}, {1100, 1500}},
         .added = Added(3, 300, 1, 520, 0, true, 520)},
        {.name = "LostMovieEndsThePlacement",
         .chunks = three,
         .movieLost = {600},
         .handed = {{100, 500}, {600, 1000}},
         .placedAll = false,
         .added = Added(1, 100)},
        {.name = "LostMovieWhileSilenceIsCopiedEndsThePlacement",
         .chunks = three,
         .lost = {{{520, 590}, 100}},
         .movieLost = {kZeros},
         .handed = {{100, 500}, {kZeros, kZeros + 400}},
         .placedAll = false,
         .added = Added(1, 100, 1, 520)},
        {.name = "SoundThatBeganLateGetsSilenceBeforeItsFirstChunk",
         .chunks = three,
         .zeroBytes = 1000,  // 250 sample frames
         .leadingSilence = 600,
         .handed = {{kZeros, kZeros + 1000},
                    {kZeros, kZeros + 1000},
                    {kZeros, kZeros + 400},
                    {100, 500},
                    {600, 1000},
                    {1100, 1500}},
         .added = Added(3, 300),
         .leadingFrames = 600},
        {.name = "WithoutZerosSoundThatBeganLateStartsEarly",
         .chunks = three,
         .zeroBytes = 0,
         .leadingSilence = 600,
         .handed = {{100, 500}, {600, 1000}, {1100, 1500}},
         .added = Added(3, 300)},
        {.name = "SoundLostAfterTheLastChunkGetsNoSilence",
         .chunks = three,
         .lost = {{{1520, 1590}, 100}},
         .handed = {{100, 500}, {600, 1000}, {1100, 1500}},
         .added = Added(3, 300, 1, 1520)},
    };
}

class SoundPlacementTest : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(SoundPlacementTest, HandsTheMovieItsChunksAndSilence) {
    const PlacementCase& c = GetParam();
    FoundSound sound;
    sound.outcome = FoundSound::Outcome::Found;
    sound.format = kFormat;
    // One track built from the case's chunks and lost sound, so every count in added is that
    // track's.
    sound.tracks = {{c.chunks, 0, c.lost}};
    sound.leadingSilence = c.leadingSilence;
    sound.longestSoundAlone = kLongestSoundAlone;
    std::vector<Span> handed;
    SoundAdded added;
    // The movie callback logs every span it is handed, even those it refuses or is lost on, so
    // handed shows what was tried as well as what was placed.
    SoundPlacement placement(
        [&](std::uint64_t start, std::uint64_t end) {
            handed.emplace_back(start, end);
            // Checked before refused, so a start in both sets counts as the movie being lost.
            if (c.movieLost.contains(start)) {
                return ChunkResult::MovieLost;
            }
            return c.refused.contains(start) ? ChunkResult::Refused : ChunkResult::Placed;
        },
        sound, 0, ZeroRun{kZeros, c.zeroBytes}, added);

    // The predicate reports chunks starting at an unreadable offset as unreadable, and the cases
    // expect those never to reach the movie.
    EXPECT_EQ(placement.PlaceAll([&](std::uint64_t start, std::uint64_t) {
        return !c.unreadable.contains(start);
    }),
              c.placedAll);
    EXPECT_EQ(handed, c.handed);
    EXPECT_EQ(added.chunks, c.added.chunks);
    EXPECT_EQ(added.sampleFrames, c.added.sampleFrames);
    EXPECT_EQ(added.lostChunks, c.added.lostChunks);
    EXPECT_EQ(added.firstLost, c.added.firstLost);
    EXPECT_EQ(added.silentFrames, c.added.silentFrames);
    EXPECT_EQ(added.runsEarly, c.added.runsEarly);
    EXPECT_EQ(added.firstEarly, c.added.firstEarly);
    EXPECT_EQ(added.leadingFrames, c.leadingFrames);
    // leadingWanted must echo the silence asked for even when none could be placed, as with an
    // empty zero run.
    EXPECT_EQ(added.leadingWanted, c.leadingSilence);
}

// Each case's name becomes its test name, so names must stay unique and usable as gtest
// identifiers.
INSTANTIATE_TEST_SUITE_P(Takes, SoundPlacementTest, ::testing::ValuesIn(PlacementCases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
