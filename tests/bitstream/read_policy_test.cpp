// The read policy over failing media laid out as real cards fail: isolated bad sectors, sectors
// close together, a readable island between two bad runs, a card dead after its first bytes, a
// file whose reads end early. A scan through the policy gets every byte that can be read, in file
// order and exactly once; it gives up only pieces whose reads failed (and, in a long bad run,
// stretches of less than a probe's spacing between them), and it fails few reads doing so.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "bitstream/read_policy.h"

namespace {

constexpr FileOffset kPiece = kReadPieceSize;
constexpr FileOffset kMiB = 1024 * 1024;

struct Span {
    FileOffset begin;
    FileOffset end;
    bool operator==(const Span&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Span& span) {
    return out << "[" << span.begin << ", " << span.end << ")";
}

struct BadSpan {
    FileOffset begin;
    FileOffset end;
    int failures = -1;  // how many reads touching it fail; -1 for good
};

// The bytes of the medium: each tells its own offset, so misplaced bytes show.
unsigned char ByteAt(FileOffset offset) {
    return static_cast<unsigned char>((offset * 7 + offset / 251) & 0xFF);
}

// A medium in memory: a read touching a bad span stops before it and fails, as a disk does at a
// bad sector; reads at or past endsAt give the end of the file though the size is larger.
class Medium {
  public:
    Medium(FileOffset size, std::vector<BadSpan> bad, FileOffset endsAt)
        : bad_(std::move(bad)), endsAt_(std::min(endsAt, size)) {}

    std::size_t Read(FileOffset position, unsigned char* buffer, std::size_t count, bool& failed) {
        ++reads_;
        failed = false;
        FileOffset end = std::min(position + count, endsAt_);
        if (position >= end) {
            return 0;
        }
        for (BadSpan& span : bad_) {
            if (span.failures != 0 && span.begin < position + count && position < span.end) {
                end = std::min(end, std::max(span.begin, position));
                failed = true;
                if (span.failures > 0) {
                    --span.failures;
                }
            }
        }
        if (failed) {
            failedAt_.push_back(position);
        }
        for (FileOffset at = position; at < end; ++at) {
            buffer[at - position] = ByteAt(at);
        }
        return static_cast<std::size_t>(end - position);
    }

    std::size_t Reads() const { return reads_; }
    std::size_t FailedReads() const { return failedAt_.size(); }
    // Where each failed read began, in the order they were made.
    const std::vector<FileOffset>& FailedAt() const { return failedAt_; }

  private:
    std::vector<BadSpan> bad_;
    FileOffset endsAt_;
    std::size_t reads_ = 0;
    std::vector<FileOffset> failedAt_;
};

struct Layout {
    std::string name;
    FileOffset size;
    std::vector<BadSpan> bad;
    // The bytes a scan must not get; every other byte it must.
    std::vector<Span> lost;
    std::size_t mostFailedReads;
    FileOffset endsAt = ~FileOffset{0};
    bool thorough = false;
};

void PrintTo(const Layout& layout, std::ostream* out) {
    *out << layout.name;
}

std::vector<BadSpan> SectorsApart(FileOffset first, FileOffset apart, int count) {
    std::vector<BadSpan> sectors;
    for (int i = 0; i < count; ++i) {
        sectors.push_back({first + i * apart, first + i * apart + 4});
    }
    return sectors;
}

std::vector<Span> PiecesApart(FileOffset first, FileOffset apart, int count) {
    std::vector<Span> pieces;
    for (int i = 0; i < count; ++i) {
        pieces.push_back({first + i * apart, first + i * apart + kPiece});
    }
    return pieces;
}

std::vector<Layout> Layouts() {
    const FileOffset card = 40 * kMiB;
    return {
        {"NothingBad", 3 * kMiB + 100, {}, {}, 0},
        // Six isolated sectors: at most three failed reads each, the block read's and two of the
        // sector's own piece.
        {"SixIsolatedSectors", 8 * kMiB, SectorsApart(kMiB + 5 * kPiece, kMiB + 12 * kPiece, 6),
         PiecesApart(kMiB + 5 * kPiece, kMiB + 12 * kPiece, 6), 18},
        // Two sectors 64 KiB apart: the read that spans the second after the first is bad is a
        // fresh failure, not a run.
        {"TwoSectors64KiBApart",
         4000 * 1024,
         {{1003520, 1003524}, {1069056, 1069060}},
         {{1003520, 1003520 + kPiece}, {1069056, 1069056 + kPiece}},
         5},
        // Close after a bad one, a sector fails only its own piece's two reads.
        {"ThirtyOneSectors64KiBApart", 4 * kMiB, SectorsApart(kMiB, 64 * 1024, 31),
         PiecesApart(kMiB, 64 * 1024, 31), 63},
        // A piece that fails once right after a bad one reads on its second try.
        {"FailsOnceRightAfterABadSector",
         2 * kMiB,
         {{kMiB, kMiB + 4}, {kMiB + kPiece, kMiB + kPiece + 4, 1}},
         {{kMiB, kMiB + kPiece}},
         3},
        // A run of bad sectors, then readable bytes: skipped, then read back to its exact end.
        {"BadRunThenReadable",
         8 * kMiB,
         {{2 * kMiB + 100, 3 * kMiB + 5000}},
         {{2 * kMiB + 100, 3 * kMiB + 2 * kPiece}},
         40},
        // A readable island between two bad runs, skipped over by the doubling: found on the
        // way back and read in full.
        {"IslandBetweenBadRuns",
         card,
         {{10 * kMiB, 14 * kMiB}, {17 * kMiB, card}},
         {{10 * kMiB, 14 * kMiB}, {17 * kMiB, card}},
         80},
        // An island of 1 MiB, off the probes' grid, 17 MiB into a long bad run: the probes pass
        // over it; trying every piece finds it.
        {"OneMiBIslandDeepInALongRunIsPassedOver",
         card,
         {{4 * kMiB, 21 * kMiB + 3 * kPiece}, {22 * kMiB + 3 * kPiece, card}},
         {{4 * kMiB, card}},
         30},
        {"OneMiBIslandDeepInALongRunIsReadWhenThorough",
         card,
         {{4 * kMiB, 21 * kMiB + 3 * kPiece}, {22 * kMiB + 3 * kPiece, card}},
         {{4 * kMiB, 21 * kMiB + 3 * kPiece}, {22 * kMiB + 3 * kPiece, card}},
         (card - 5 * kMiB) / kPiece + 10,
         ~FileOffset{0},
         true},
        // No further from the run's end than its own length: a probe meets it.
        {"OneMiBIslandOneMiBFromTheEndOfALongRun",
         card,
         {{4 * kMiB, card - 2 * kMiB}, {card - kMiB, card}},
         {{4 * kMiB, card - 2 * kMiB}, {card - kMiB, card}},
         32},
        // The skip from a run that ends 100 KiB before the end of the file passes the file's end:
        // the file's last piece is probed, and the tail is read back from there.
        {"AReadableTailAfterALongRunIsRead",
         17 * kMiB,
         {{kMiB, 17 * kMiB - 100 * 1024}},
         {{kMiB, 17 * kMiB - 100 * 1024}},
         30},
        // A dead card: a failed read per 64 MiB and a few dozen near the run's ends, not one per
        // MiB.
        {"DeadAfterItsFirstMiB", card, {{kMiB, card}}, {{kMiB, card}}, 30},
        {"DeadAfter100MiBOf8GiB",
         8192 * kMiB,
         {{100 * kMiB, 8192 * kMiB}},
         {{100 * kMiB, 8192 * kMiB}},
         170},
        // Reads that end early: the bytes the file had when opened are given up.
        {"ReadsEndEarly", 4 * kMiB + 10, {}, {{2 * kMiB + 6, 4 * kMiB + 10}}, 0, 2 * kMiB + 6},
        {"ReadsEndEarlyAfterABadRun",
         6 * kMiB,
         {{kMiB, 2 * kMiB}},
         {{kMiB, 2 * kMiB}, {3 * kMiB, 6 * kMiB}},
         20,
         3 * kMiB},
    };
}

// The scan's way through the policy: block after block, each from where the last one's given-up
// bytes end.
std::vector<Span> ScanReadable(ReadPolicy& policy, FileOffset size) {
    std::vector<Span> readable;
    std::vector<unsigned char> block(kReadBlockSize);
    FileOffset position = 0;
    while (position < size) {
        const ReadOutcome outcome = policy.Read(position, block.data(), block.size());
        for (std::size_t i = 0; i < outcome.bytes; ++i) {
            if (block[i] != ByteAt(position + i)) {
                ADD_FAILURE() << "byte " << position + i << " misplaced";
                return readable;
            }
        }
        if (outcome.bytes > 0) {
            if (!readable.empty() && readable.back().end == position) {
                readable.back().end += outcome.bytes;
            } else {
                readable.push_back({position, position + outcome.bytes});
            }
        }
        const FileOffset next = std::max(outcome.gapEnd, position + outcome.bytes);
        if (next == position) {
            break;
        }
        position = next;
    }
    return readable;
}

std::vector<Span> Complement(const std::vector<Span>& lost, FileOffset size) {
    std::vector<Span> rest;
    FileOffset at = 0;
    for (const Span& span : lost) {
        if (span.begin > at) {
            rest.push_back({at, span.begin});
        }
        at = span.end;
    }
    if (at < size) {
        rest.push_back({at, size});
    }
    return rest;
}

class ReadPolicyLayout : public testing::TestWithParam<Layout> {};

TEST_P(ReadPolicyLayout, ReadsEveryReadableByteAndGivesUpOnlyWhatFailed) {
    const Layout& layout = GetParam();
    Medium medium(layout.size, layout.bad, layout.endsAt);
    ReadPolicy policy(
        [&medium](FileOffset position, unsigned char* buffer, std::size_t count, bool& failed) {
            return medium.Read(position, buffer, count, failed);
        },
        layout.size);
    policy.SetThorough(layout.thorough);
    std::vector<BadRegion> regions;
    policy.SetObserver([&regions](const BadRegion& region) { regions.push_back(region); });

    EXPECT_EQ(ScanReadable(policy, layout.size), Complement(layout.lost, layout.size));
    FileOffset lostBytes = 0;
    for (const Span& span : layout.lost) {
        lostBytes += span.end - span.begin;
    }
    EXPECT_EQ(policy.UnreadableBytes(), lostBytes);
    EXPECT_EQ(policy.FirstUnreadableOffset(), layout.lost.empty() ? 0 : layout.lost[0].begin);
    EXPECT_LE(medium.FailedReads(), layout.mostFailedReads);
    // Every bad region reported begins and ends, in file order.
    ASSERT_EQ(regions.size() % 2, 0u);
    for (std::size_t i = 0; i < regions.size(); i += 2) {
        EXPECT_EQ(regions[i].end, 0u);
        EXPECT_EQ(regions[i + 1].begin, regions[i].begin);
        EXPECT_GT(regions[i + 1].end, regions[i].begin);
    }
}

INSTANTIATE_TEST_SUITE_P(Media, ReadPolicyLayout, testing::ValuesIn(Layouts()),
                         [](const testing::TestParamInfo<Layout>& info) {
                             return info.param.name;
                         });

// The failed reads of the first pass at a bad run from begin and of the skip after it, up to the
// skip's first probe at or past until: the block read and its first piece twice, the next piece
// twice, then one piece twice as far on each time, up to kLongestSkip.
std::vector<FileOffset> FirstPassAndSkip(FileOffset begin, FileOffset until) {
    std::vector<FileOffset> reads = {begin, begin, begin, begin + kPiece, begin + kPiece};
    FileOffset step = 2 * kPiece;
    for (FileOffset probe = begin + 2 * kPiece + step; probe < until; probe += step) {
        reads.push_back(probe);
        step = std::min(2 * step, kLongestSkip);
    }
    return reads;
}

std::vector<FileOffset> KiB(std::initializer_list<FileOffset> kibibytes) {
    std::vector<FileOffset> offsets;
    for (const FileOffset kibibyte : kibibytes) {
        offsets.push_back(kibibyte * 1024);
    }
    return offsets;
}

struct ProbePlanCase {
    std::string name;
    FileOffset size;
    std::vector<BadSpan> bad;  // the first begins the run, which the skip passes over
    FileOffset skipUntil;      // where the skip found readable bytes, or the file's end
    // The failed reads after the skip, in order: reading back from where the skip ended, then
    // the probes, and the reads that stopped at an island's edges.
    std::vector<FileOffset> afterTheSkip;
};

void PrintTo(const ProbePlanCase& plan, std::ostream* out) {
    *out << plan.name;
}

std::vector<ProbePlanCase> ProbePlans() {
    return {
        // Readable bytes right after the skip's last failed piece: nothing is left to probe. The
        // read back goes over that piece (it may read now) and fails there; the run's last piece
        // is asked for twice.
        {"AShortRunIsReadBackToTheSkip",
         6 * kMiB,
         {{kMiB, 4 * kMiB}},
         4 * kMiB,
         {3 * kMiB, 4 * kMiB - kPiece, 4 * kMiB - kPiece}},
        // The skip's own failed pieces lie 1, 2, 4 and 8 MiB into the run; between them the
        // probes lie half as far on again (3 and 6 MiB in). Toward the run's end each lies two
        // thirds as far from it as the one before, down to 1 MiB apart. The skip probes the card's
        // last piece first: a readable tail would be read back from there.
        {"ARunToTheEndOfTheCardIsProbedTowardItsEnd",
         17 * kMiB,
         {{kMiB, 17 * kMiB}},
         17 * kMiB,
         KiB({17404, 4100, 7172, 11948, 13768, 14980, 16004, 17028})},
        // Read back from the readable bytes, the run ends at the piece that failed; the probes
        // close in on it as on the end of the card.
        {"ARunEndingInReadableBytesIsProbedTowardThem",
         19 * kMiB,
         {{kMiB, 17 * kMiB}},
         17 * kMiB,
         KiB({16384, 17404, 17404, 4100, 7172, 11944, 13764, 14976, 16000, 17024})},
        // In the middle of a dead GiB the probes are the skip's, 64 MiB apart; from 940 MiB on
        // they close in on its end.
        {"ADeadGiBIsProbedAtTheLongestSkipInItsMiddle",
         1025 * kMiB,
         {{kMiB, 1025 * kMiB}},
         1025 * kMiB,
         KiB({1049596, 4100, 7172, 13316, 25604, 50180, 99332, 962220, 1005908, 1020472, 1030180,
              1036652, 1040968, 1043844, 1045764, 1047044, 1048068, 1049092})},
        // The probe 24 MiB into the run lands in the island: read back from there to 24 MiB (the
        // piece there fails twice) and on to 30 MiB (the block read, then the piece twice). The
        // bytes before it are a run probed toward the island; after it the probes begin 1 MiB
        // from its end again.
        {"AnIslandFoundIsReadOutwardAndItsEdgesAreEnds",
         41 * kMiB,
         {{kMiB, 24 * kMiB}, {30 * kMiB, 41 * kMiB}},
         41 * kMiB,
         KiB({41980, 4100,  7172,  13316, 23552, 24572, 24572, 19796, 21388, 22448, 23472,
              24496, 30720, 30720, 30720, 31744, 32768, 35332, 37548, 39028, 40052, 41076})},
    };
}

class ProbePlan : public testing::TestWithParam<ProbePlanCase> {};

TEST_P(ProbePlan, ProbesGrowApartTowardTheMiddleOfARunAndIslandsAreReadOutward) {
    const ProbePlanCase& plan = GetParam();
    Medium medium(plan.size, plan.bad, ~FileOffset{0});
    ReadPolicy policy(
        [&medium](FileOffset position, unsigned char* buffer, std::size_t count, bool& failed) {
            return medium.Read(position, buffer, count, failed);
        },
        plan.size);
    std::vector<Span> lost;
    for (const BadSpan& span : plan.bad) {
        lost.push_back({span.begin, span.end});
    }

    EXPECT_EQ(ScanReadable(policy, plan.size), Complement(lost, plan.size));
    std::vector<FileOffset> expected = FirstPassAndSkip(plan.bad[0].begin, plan.skipUntil);
    expected.insert(expected.end(), plan.afterTheSkip.begin(), plan.afterTheSkip.end());
    EXPECT_EQ(medium.FailedAt(), expected);
}

INSTANTIATE_TEST_SUITE_P(Runs, ProbePlan, testing::ValuesIn(ProbePlans()),
                         [](const testing::TestParamInfo<ProbePlanCase>& info) {
                             return info.param.name;
                         });

// Thorough, every piece of a run is tried, each once: the island of two pieces that the probes
// pass over is read, and only pieces whose own read failed are given up.
TEST(ReadPolicy, ThoroughTriesEveryPieceOfARunOnce) {
    const FileOffset size = 9 * kMiB;
    const Span island = {6 * kMiB, 6 * kMiB + 2 * kPiece};
    for (const bool thorough : {false, true}) {
        SCOPED_TRACE(thorough ? "thorough" : "probes");
        Medium medium(size, {{kMiB, island.begin}, {island.end, size}}, ~FileOffset{0});
        ReadPolicy policy(
            [&medium](FileOffset position, unsigned char* buffer, std::size_t count, bool& failed) {
                return medium.Read(position, buffer, count, failed);
            },
            size);
        policy.SetThorough(thorough);

        const std::vector<Span> readable = ScanReadable(policy, size);
        if (!thorough) {
            EXPECT_EQ(readable, (std::vector<Span>{{0, kMiB}}));
            EXPECT_LT(medium.FailedReads(), 20u);
            continue;
        }
        EXPECT_EQ(readable, (std::vector<Span>{{0, kMiB}, island}));
        std::vector<FileOffset> failedAt = medium.FailedAt();
        std::sort(failedAt.begin(), failedAt.end());
        failedAt.erase(std::unique(failedAt.begin(), failedAt.end()), failedAt.end());
        // Every bad piece, and the island's begin: the read on from there stops at its end.
        std::vector<FileOffset> failedFrom;
        for (FileOffset piece = kMiB; piece < size; piece += kPiece) {
            if (piece < island.begin || piece >= island.end || piece == island.begin) {
                failedFrom.push_back(piece);
            }
        }
        EXPECT_EQ(failedAt, failedFrom);
        // The first pass asks for its first two pieces twice each, the first in a block read too;
        // the skip asks for the card's last piece.
        EXPECT_EQ(medium.FailedReads(), failedFrom.size() + 4);
    }
}

// A card dead after its first MiB: the skip and the pass back over the skipped run take a read
// per probe, a second or more each on a real reader. A stop request is heard before the next one,
// in the skip and in the pass back, thorough or not, and what was not tried is not counted as
// unreadable.
TEST(ReadPolicy, HearsAStopRequestBetweenTheProbesOfADeadRun) {
    const FileOffset size = 256 * kMiB;
    // The first pass and the skip over the run take 20 reads.
    for (const std::size_t readsBeforeTheStop : {12u, 30u}) {
        for (const bool thorough : {false, true}) {
            SCOPED_TRACE(std::to_string(readsBeforeTheStop) + (thorough ? " thorough" : ""));
            Medium medium(size, {{kMiB, size}}, ~FileOffset{0});
            ReadPolicy policy(
                [&medium](FileOffset position, unsigned char* buffer, std::size_t count,
                          bool& failed) { return medium.Read(position, buffer, count, failed); },
                size);
            policy.SetThorough(thorough);
            const auto stop = [&medium, readsBeforeTheStop] {
                return medium.Reads() >= readsBeforeTheStop;
            };
            policy.SetStopCheck(stop);

            std::vector<unsigned char> block(kReadBlockSize);
            FileOffset position = 0;
            while (position < size && !stop()) {
                const ReadOutcome outcome = policy.Read(position, block.data(), block.size());
                position = std::max(outcome.gapEnd, position + outcome.bytes);
            }
            EXPECT_LE(medium.Reads(), readsBeforeTheStop + 1);
            EXPECT_LT(policy.UnreadableBytes(), size - kMiB)
                << "bytes never tried counted as unreadable";
        }
    }
}

}  // namespace
