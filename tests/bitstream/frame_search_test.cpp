// The in-memory search: every signature finder against a plain loop, at every alignment and
// length around its vector steps, and the frame search fed in runs of any length against a plain
// statement of its rule: every start word at any offset begins a candidate, the candidate that
// ends first is the frame, and the header decides between the start words that reach that end.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <ostream>
#include <random>
#include <vector>

#include "bitstream/frame_search.h"

namespace {

using Bytes = std::vector<unsigned char>;

struct NamedFinder {
    const char* name;
    SignatureFinder find;
};

void PrintTo(const NamedFinder& finder, std::ostream* out) {
    *out << finder.name;
}

std::vector<NamedFinder> Finders() {
    return {
        {"Portable", FindSignaturePortable},
#if defined(__SSE2__)
            {"Sse2", FindSignatureSse2},
#endif
            {"Default", FindSignature},
    };
}

class SignatureFinderTest : public testing::TestWithParam<NamedFinder> {};

// Bytes where each first byte of a signature is followed by a near miss of its fourth, and each
// fourth by a near miss of its first: no index qualifies.
Bytes NearMisses(std::size_t length) {
    Bytes bytes(length + 3);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = i % 2 == 0 ? 0x00 : 0x0D;
    }
    return bytes;
}

TEST_P(SignatureFinderTest, FindsTheFirstIndexAtEveryAlignmentAndLength) {
    const SignatureFinder find = GetParam().find;
    for (const unsigned char last : {0x09, 0x0C}) {
        for (std::size_t skew = 0; skew < 4; ++skew) {
            for (std::size_t count = 0; count <= 140; ++count) {
                ASSERT_EQ(find(NearMisses(skew + count).data() + skew, count), count);
                for (std::size_t at = 0; at < count; ++at) {
                    Bytes bytes = NearMisses(skew + count);
                    bytes[skew + at] = 0x00;
                    bytes[skew + at + 3] = last;
                    ASSERT_EQ(find(bytes.data() + skew, count), at) << skew << " " << count;
                }
            }
        }
    }
}

TEST_P(SignatureFinderTest, LooksAtNoIndexPastTheCount) {
    const SignatureFinder find = GetParam().find;
    Bytes bytes = NearMisses(80);
    bytes[64] = 0x00;
    bytes[67] = 0x09;
    EXPECT_EQ(find(bytes.data(), 64), 64u);
    EXPECT_EQ(find(bytes.data(), 65), 64u);
}

INSTANTIATE_TEST_SUITE_P(AllFinders, SignatureFinderTest, testing::ValuesIn(Finders()),
                         [](const testing::TestParamInfo<NamedFinder>& info) {
                             return info.param.name;
                         });

// In these layouts a header reads when the start word is followed by this word.
const RawWord kReadableHeader = WordFromBytes(0x00, 0x14, 0x03, 0xC0);

bool WordAt(const Bytes& bytes, std::size_t at, RawWord word) {
    return at + 4 <= bytes.size() && std::memcmp(bytes.data() + at, &word, 4) == 0;
}

bool HeaderReads(const unsigned char* data, std::size_t length) {
    return length >= 8 && std::memcmp(data + 4, &kReadableHeader, 4) == 0;
}

struct Found {
    std::optional<std::size_t> start;  // of the frame, or of the first start word
    std::optional<std::size_t> end;
};

// The end of the candidate whose start word lies at start: word by word from there.
std::optional<std::size_t> EndFrom(const Bytes& bytes, std::size_t start) {
    std::size_t at = start + 4;
    while (at + 4 <= bytes.size()) {
        const bool first = WordAt(bytes, at, kFirstEndWord);
        at += 4;
        if (first && at + 4 <= bytes.size()) {
            const bool second = WordAt(bytes, at, kSecondEndWord);
            at += 4;
            if (second) {
                return at;
            }
        }
    }
    return std::nullopt;
}

// The rule as plainly as it can be said, in quadratic time.
Found Plainly(const Bytes& bytes, bool withHeaders) {
    Found found;
    std::vector<std::size_t> starts;
    for (std::size_t at = 0; at + 4 <= bytes.size(); ++at) {
        if (WordAt(bytes, at, kStartWord)) {
            starts.push_back(at);
            const std::optional<std::size_t> end = EndFrom(bytes, at);
            if (end && (!found.end || *end < *found.end)) {
                found.end = end;
            }
        }
    }
    if (starts.empty()) {
        return found;
    }
    found.start = starts.front();
    if (!found.end) {
        return found;
    }
    std::optional<std::size_t> first;
    std::optional<std::size_t> lastReading;
    for (const std::size_t start : starts) {
        if (EndFrom(bytes, start) == found.end) {
            first = first.value_or(start);
            if (withHeaders && HeaderReads(bytes.data() + start, bytes.size() - start)) {
                lastReading = start;
            }
        }
    }
    found.start = lastReading.value_or(*first);
    return found;
}

// Feeds bytes in runs of random length, longer where the search asks for more.
Found Fed(const Bytes& bytes, FrameSearch& search, std::mt19937& random) {
    std::size_t fed = 0;
    std::size_t run = random() % 7;
    while (!search.IsComplete()) {
        const std::size_t length = std::min(run, bytes.size() - fed);
        const bool last = fed + length == bytes.size();
        const std::size_t examined = search.Feed(bytes.data() + fed, length, last);
        EXPECT_LE(examined, length);
        fed += examined;
        if (last && !search.IsComplete()) {
            EXPECT_EQ(examined, length);
            break;
        }
        run = examined == 0 ? run * 2 + 1 : random() % 7;
    }
    Found found;
    if (search.HasStart()) {
        found.start = search.Start();
    }
    if (search.IsComplete()) {
        found.end = search.End();
        EXPECT_EQ(fed, search.End());
    }
    return found;
}

// Random layouts of signatures, readable headers, content words and stray bytes that shift the
// offsets modulo 4.
Bytes RandomLayout(std::mt19937& random) {
    const Bytes pieces[] = {
        {0x00, 0x01, 0x00, 0x09},
        {0x00, 0x04, 0x0C, 0x0C},
        {0x00, 0x18, 0x00, 0x00},
        {0x00, 0x14, 0x03, 0xC0},
        {0x12, 0x34, 0x56, 0x78},
        {0x00},
        {0x09},
        {0x0C, 0x00},
    };
    Bytes bytes;
    for (std::size_t count = random() % 30; count > 0; --count) {
        const Bytes& piece = pieces[random() % std::size(pieces)];
        bytes.insert(bytes.end(), piece.begin(), piece.end());
    }
    return bytes;
}

TEST(FrameSearchTest, FeedingInAnyRunsFollowsThePlainRule) {
    std::mt19937 random(20261213);
    for (const NamedFinder& finder : Finders()) {
        SCOPED_TRACE(finder.name);
        for (const bool withHeaders : {false, true}) {
            for (int round = 0; round < 4000; ++round) {
                const Bytes bytes = RandomLayout(random);
                FrameSearch search(withHeaders ? HeaderReads : nullptr, finder.find);
                const Found expected = Plainly(bytes, withHeaders);
                const Found got = Fed(bytes, search, random);
                ASSERT_EQ(got.start, expected.start) << round;
                ASSERT_EQ(got.end, expected.end) << round;
            }
        }
    }
}

}  // namespace
