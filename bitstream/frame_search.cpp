#include "bitstream/frame_search.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(TARNWICK_X86_SIGNATURE_FINDERS)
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

bool MayStartSignature(const unsigned char* data) {
    return data[0] == 0 && (data[3] == kStartWordLastByte || data[3] == kFirstEndWordLastByte);
}

// The portable finder's machine word: one offset per byte.
using ByteLanes = std::uintptr_t;

constexpr ByteLanes EveryByte(unsigned char byte) {
    return ~ByteLanes{0} / 0xFF * byte;
}

ByteLanes LoadByteLanes(const unsigned char* data) {
    ByteLanes lanes;
    std::memcpy(&lanes, data, sizeof lanes);
    return lanes;
}

// A byte that is zero exactly where the offset's first byte is 0 and its fourth byte is 08, 09,
// 0C or 0D: the two last bytes differ only in bits that 0xFA leaves out. A superset of the
// signature offsets, checked byte by byte where it has a zero.
ByteLanes SignatureSuspects(const unsigned char* data) {
    const ByteLanes first = LoadByteLanes(data);
    const ByteLanes fourth = LoadByteLanes(data + 3);
    return first | ((fourth & EveryByte(0xFA)) ^ EveryByte(0x08));
}

// Whether a byte of lanes is zero (exact for the word as a whole, whatever the byte order).
bool HasZeroByte(ByteLanes lanes) {
    return ((lanes - EveryByte(0x01)) & ~lanes & EveryByte(0x80)) != 0;
}

#if defined(TARNWICK_X86_SIGNATURE_FINDERS)
// Each vector finder below ORs the first byte of every offset with a byte that is zero only where
// the offset's fourth byte is a signature's last byte: the result is zero exactly at the indexes a
// finder answers. A step looks at several vectors at once and finds the exact index only when one
// of them has a zero. The fourth bytes of a vector straddle two cache lines, and loading them is
// what costs most: where two instructions use them, an empty asm statement keeps them in a
// register, else the compiler folds the load into both and loads them twice.

__attribute__((target("sse2"))) inline __m128i SignatureMissesSse2(const unsigned char* data) {
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
    const __m128i fourth = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 3));
    const __m128i offLast =
        _mm_min_epu8(_mm_xor_si128(fourth, _mm_set1_epi8(kStartWordLastByte)),
                     _mm_xor_si128(fourth, _mm_set1_epi8(kFirstEndWordLastByte)));
    return _mm_or_si128(first, offLast);
}

__attribute__((target("sse2"))) inline unsigned ZeroBytesSse2(__m128i misses) {
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(misses, _mm_setzero_si128())));
}

// AVX2 has a byte table lookup (in each sixteen bytes, by the low four bits of a byte below 0x80):
// a signature's last byte finds itself there, any other byte a different one.
constexpr std::array<unsigned char, 32> LastByteTable() {
    std::array<unsigned char, 32> table{};
    for (std::size_t i = 0; i < table.size(); ++i) {
        table[i] = 0xFF;
    }
    for (std::size_t lane = 0; lane < table.size(); lane += 16) {
        table[lane + (kStartWordLastByte & 0x0F)] = kStartWordLastByte;
        table[lane + (kFirstEndWordLastByte & 0x0F)] = kFirstEndWordLastByte;
    }
    return table;
}
constexpr std::array<unsigned char, 32> kLastByteTable = LastByteTable();

__attribute__((target("avx2"))) inline __m256i SignatureMissesAvx2(const unsigned char* data) {
    const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data));
    __m256i fourth = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + 3));
    asm("" : "+x"(fourth));  // one load of the fourth bytes (see above)
    const __m256i table =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kLastByteTable.data()));
    const __m256i offLast = _mm256_xor_si256(_mm256_shuffle_epi8(table, fourth), fourth);
    return _mm256_or_si256(first, offLast);
}

__attribute__((target("avx2"))) inline unsigned ZeroBytesAvx2(__m256i misses) {
    return static_cast<unsigned>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(misses, _mm256_setzero_si256())));
}

#if !defined(TARNWICK_PORTABLE_SEARCH)
SignatureFinder FastestFinder() {
    if (ProcessorHas(VectorInstructions::kAvx2)) {
        return FindSignatureAvx2;
    }
    if (ProcessorHas(VectorInstructions::kSse2)) {
        return FindSignatureSse2;
    }
    return FindSignaturePortable;
}
#endif
#endif

}  // namespace

std::size_t FindSignaturePortable(const unsigned char* data, std::size_t count) {
    constexpr std::size_t kStep = 2 * sizeof(ByteLanes);
    std::size_t i = 0;
    for (;;) {
        for (; i + kStep <= count; i += kStep) {
            const ByteLanes suspects = SignatureSuspects(data + i);
            const ByteLanes more = SignatureSuspects(data + i + sizeof(ByteLanes));
            if (HasZeroByte(suspects) || HasZeroByte(more)) {
                break;
            }
        }
        for (const std::size_t end = std::min(count, i + kStep); i < end; ++i) {
            if (MayStartSignature(data + i)) {
                return i;
            }
        }
        if (i == count) {
            return count;
        }
    }
}

#if defined(TARNWICK_X86_SIGNATURE_FINDERS)
bool ProcessorHas(VectorInstructions instructions) {
    __builtin_cpu_init();
    switch (instructions) {
        case VectorInstructions::kSse2:
            return __builtin_cpu_supports("sse2");
        case VectorInstructions::kAvx2:
            return __builtin_cpu_supports("avx2");
    }
    return false;
}

__attribute__((target("sse2"))) std::size_t FindSignatureSse2(const unsigned char* data,
                                                              std::size_t count) {
    std::size_t i = 0;
    for (; i + 64 <= count; i += 64) {
        const __m128i misses = _mm_min_epu8(
            _mm_min_epu8(SignatureMissesSse2(data + i), SignatureMissesSse2(data + i + 16)),
            _mm_min_epu8(SignatureMissesSse2(data + i + 32), SignatureMissesSse2(data + i + 48)));
        if (ZeroBytesSse2(misses) != 0) {
            break;
        }
    }
    for (; i + 16 <= count; i += 16) {
        const unsigned hits = ZeroBytesSse2(SignatureMissesSse2(data + i));
        if (hits != 0) {
            return i + static_cast<std::size_t>(std::countr_zero(hits));
        }
    }
    return i + FindSignaturePortable(data + i, count - i);
}

__attribute__((target("avx2"))) std::size_t FindSignatureAvx2(const unsigned char* data,
                                                              std::size_t count) {
    std::size_t i = 0;
    for (; i + 128 <= count; i += 128) {
        const __m256i misses = _mm256_min_epu8(
            _mm256_min_epu8(SignatureMissesAvx2(data + i), SignatureMissesAvx2(data + i + 32)),
            _mm256_min_epu8(SignatureMissesAvx2(data + i + 64),
                            SignatureMissesAvx2(data + i + 96)));
        if (ZeroBytesAvx2(misses) != 0) {
            break;
        }
    }
    for (; i + 32 <= count; i += 32) {
        const unsigned hits = ZeroBytesAvx2(SignatureMissesAvx2(data + i));
        if (hits != 0) {
            return i + static_cast<std::size_t>(std::countr_zero(hits));
        }
    }
    // GCC 12 at -O2 puts no vzeroupper before this call, and the SSE code of the callers would
    // then run slowly after the AVX code.
    _mm256_zeroupper();
    return i + FindSignaturePortable(data + i, count - i);
}
#endif

std::size_t FindSignature(const unsigned char* data, std::size_t count) {
#if defined(TARNWICK_PORTABLE_SEARCH) || !defined(TARNWICK_X86_SIGNATURE_FINDERS)
    return FindSignaturePortable(data, count);
#else
    static const SignatureFinder fastest = FastestFinder();
    return fastest(data, count);
#endif
}

std::vector<NamedSignatureFinder> RunnableSignatureFinders() {
    std::vector<NamedSignatureFinder> finders = {{"Portable", FindSignaturePortable}};
#if defined(TARNWICK_X86_SIGNATURE_FINDERS)
    if (ProcessorHas(VectorInstructions::kSse2)) {
        finders.push_back({"Sse2", FindSignatureSse2});
    }
    if (ProcessorHas(VectorInstructions::kAvx2)) {
        finders.push_back({"Avx2", FindSignatureAvx2});
    }
#endif
    return finders;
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
