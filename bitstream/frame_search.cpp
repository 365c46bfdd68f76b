#include "bitstream/frame_search.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__) || defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

constexpr std::size_t kWordSize = 4;
constexpr std::size_t kSignatureSize = 2 * kWordSize;
constexpr unsigned char kStartWordLastByte = 0x09;
constexpr unsigned char kFirstEndWordLastByte = 0x0C;

RawWord LoadWord(const unsigned char* data) {
    RawWord word;
    std::memcpy(&word, data, sizeof word);
    return word;
}

#if defined(__x86_64__) && defined(__GNUC__) && !defined(TARNWICK_PORTABLE_SEARCH)
// The indexes among the 32 from data on that may start a signature, as a byte mask.
__attribute__((target("avx2"))) inline __m256i SignatureHitsAvx2(const unsigned char* data) {
    const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data));
    const __m256i fourth = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + 3));
    return _mm256_and_si256(
        _mm256_cmpeq_epi8(first, _mm256_setzero_si256()),
        _mm256_or_si256(_mm256_cmpeq_epi8(fourth, _mm256_set1_epi8(kStartWordLastByte)),
                        _mm256_cmpeq_epi8(fourth, _mm256_set1_epi8(kFirstEndWordLastByte))));
}

// Sixty-four bytes at a time with AVX2, where the processor has it.
__attribute__((target("avx2"))) std::size_t FindSignatureAvx2(const unsigned char* data,
                                                              std::size_t count) {
    std::size_t i = 0;
    for (; i + 64 <= count; i += 64) {
        const __m256i any =
            _mm256_or_si256(SignatureHitsAvx2(data + i), SignatureHitsAvx2(data + i + 32));
        if (!_mm256_testz_si256(any, any)) {
            break;
        }
    }
    for (; i + 32 <= count; i += 32) {
        const auto mask = static_cast<unsigned>(_mm256_movemask_epi8(SignatureHitsAvx2(data + i)));
        if (mask != 0) {
            return i + static_cast<std::size_t>(std::countr_zero(mask));
        }
    }
    return i + FindSignaturePortable(data + i, count - i);
}

SignatureFinder FastestFinder() {
    if (__builtin_cpu_supports("avx2")) {
        return FindSignatureAvx2;
    }
    return FindSignatureSse2;
}
#endif

}  // namespace

std::size_t FindSignaturePortable(const unsigned char* data, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (data[i] == 0 &&
            (data[i + 3] == kStartWordLastByte || data[i + 3] == kFirstEndWordLastByte)) {
            return i;
        }
    }
    return count;
}

#if defined(__SSE2__)
std::size_t FindSignatureSse2(const unsigned char* data, std::size_t count) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i startLast = _mm_set1_epi8(kStartWordLastByte);
    const __m128i endLast = _mm_set1_epi8(kFirstEndWordLastByte);
    auto hits = [&](std::size_t i) {
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const __m128i fourth = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 3));
        return _mm_and_si128(
            _mm_cmpeq_epi8(first, zero),
            _mm_or_si128(_mm_cmpeq_epi8(fourth, startLast), _mm_cmpeq_epi8(fourth, endLast)));
    };
    // Sixty-four bytes per step; the step's exact byte is found from the mask of its match.
    std::size_t i = 0;
    for (; i + 64 <= count; i += 64) {
        const __m128i any = _mm_or_si128(_mm_or_si128(hits(i), hits(i + 16)),
                                         _mm_or_si128(hits(i + 32), hits(i + 48)));
        if (_mm_movemask_epi8(any) != 0) {
            break;
        }
    }
    for (; i + 16 <= count; i += 16) {
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hits(i)));
        if (mask != 0) {
            return i + static_cast<std::size_t>(std::countr_zero(mask));
        }
    }
    return i + FindSignaturePortable(data + i, count - i);
}
#endif

std::size_t FindSignature(const unsigned char* data, std::size_t count) {
#if defined(TARNWICK_PORTABLE_SEARCH) || !defined(__SSE2__)
    return FindSignaturePortable(data, count);
#elif defined(__x86_64__) && defined(__GNUC__)
    static const SignatureFinder fastest = FastestFinder();
    return fastest(data, count);
#else
    return FindSignatureSse2(data, count);
#endif
}

std::size_t FrameSearch::Feed(const unsigned char* data, std::size_t count, bool last) {
    // Offsets below whole hold a whole word; the finder reads three bytes past each it looks at.
    const std::size_t whole = count >= kWordSize ? count - (kWordSize - 1) : 0;
    std::size_t at = 0;
    std::size_t examined = last ? count : whole;
    while (at < whole && !IsComplete()) {
        at += find_(data + at, whole - at);
        if (at == whole) {
            break;
        }
        const Step step = Examine(data, count, last, at);
        if (step == Step::kNeedMore) {
            examined = at;
            break;
        }
        if (step == Step::kComplete) {
            examined = at + kSignatureSize;
            break;
        }
        ++at;
    }
    fed_ += examined;
    return examined;
}

FrameSearch::Step FrameSearch::Examine(const unsigned char* data, std::size_t count, bool last,
                                       std::size_t at) {
    const RawWord word = LoadWord(data + at);
    if (word == kStartWord) {
        return OnStartWord(data, count, last, at);
    }
    if (word == kFirstEndWord) {
        return OnFirstEndWord(data, count, last, at);
    }
    return Step::kGoOn;
}

FrameSearch::Step FrameSearch::OnStartWord(const unsigned char* data, std::size_t count, bool last,
                                           std::size_t at) {
    const std::uint64_t index = fed_ + at;
    Lane& lane = lanes_[index % kWordSize];
    // A later start word on a lane that has a start is content, unless its header may win.
    if (lane.start && headerReads_ == nullptr) {
        return Step::kGoOn;
    }
    bool reads = false;
    if (headerReads_ != nullptr) {
        const std::size_t available = count - at;
        if (available < kHeaderBlockSize && !last) {
            return Step::kNeedMore;
        }
        reads = headerReads_(data + at, std::min(available, kHeaderBlockSize));
    }
    if (!lane.start) {
        lane.start = index;
    }
    if (reads) {
        lane.readingStart = index;
    }
    if (!firstStart_) {
        firstStart_ = index;
    }
    return Step::kGoOn;
}

FrameSearch::Step FrameSearch::OnFirstEndWord(const unsigned char* data, std::size_t count,
                                              bool last, std::size_t at) {
    const std::uint64_t index = fed_ + at;
    Lane& lane = lanes_[index % kWordSize];
    if (!lane.start) {
        return Step::kGoOn;  // an end signature before any start word on its steps
    }
    if (lane.lastEndWord && *lane.lastEndWord + kWordSize == index) {
        lane.lastEndWord.reset();  // consumed by the first end word before it
        return Step::kGoOn;
    }
    if (count - at < kSignatureSize && !last) {
        return Step::kNeedMore;
    }
    lane.lastEndWord = index;
    if (count - at >= kSignatureSize && LoadWord(data + at + kWordSize) == kSecondEndWord) {
        start_ = lane.readingStart.value_or(*lane.start);
        end_ = index + kSignatureSize;
        return Step::kComplete;
    }
    return Step::kGoOn;
}
