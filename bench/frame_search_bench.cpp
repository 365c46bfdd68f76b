// Throughput of the frame search alone, on frames of several sizes held in memory: the signature
// finders by themselves, and the whole search finding frame after frame as the frame scanner does.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bitstream/frame_search.h"

namespace {

constexpr std::size_t kBufferBytes = 32 << 20;

void PutWord(std::vector<unsigned char>& bytes, std::size_t at, RawWord word) {
    std::memcpy(bytes.data() + at, &word, sizeof word);
}

// kBufferBytes of frames of frameBytes each (start word, random content, end signature).
std::vector<unsigned char> Frames(std::size_t frameBytes) {
    std::vector<unsigned char> bytes(kBufferBytes);
    std::mt19937 random(7);
    for (std::size_t at = 0; at < bytes.size(); at += 4) {
        PutWord(bytes, at, static_cast<RawWord>(random()) | 0x80);  // never a signature
    }
    for (std::size_t at = 0; at + frameBytes <= bytes.size(); at += frameBytes) {
        PutWord(bytes, at, kStartWord);
        PutWord(bytes, at + frameBytes - 8, kFirstEndWord);
        PutWord(bytes, at + frameBytes - 4, kSecondEndWord);
    }
    return bytes;
}

// Finds every frame in the buffer, each search starting where the last frame ended.
void FindAllFrames(benchmark::State& state, SignatureFinder find) {
    const std::vector<unsigned char> bytes = Frames(static_cast<std::size_t>(state.range(0)));
    std::size_t frames = 0;
    for (auto _ : state) {
        std::size_t next = 0;
        while (next < bytes.size()) {
            FrameSearch search(nullptr, find);
            next += search.Feed(bytes.data() + next, bytes.size() - next, true);
            frames += search.IsComplete() ? 1 : 0;
        }
        benchmark::DoNotOptimize(next);
    }
    benchmark::DoNotOptimize(frames);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

// One signature finder over a buffer that holds no signature, only the near misses that random
// picture data has.
void FindNoSignature(benchmark::State& state, SignatureFinder find) {
    const std::vector<unsigned char> bytes = Frames(kBufferBytes);
    const auto length = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        std::size_t at = 4;
        while (at < length) {
            at += find(bytes.data() + at, length - at) + 1;
        }
        benchmark::DoNotOptimize(at);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * length));
}

void FrameSizes(benchmark::internal::Benchmark* bench) {
    bench->Arg(1 << 10)->Arg(64 << 10)->Arg(400 << 10);
}

// The read block, and a buffer far larger than the caches.
void SearchLengths(benchmark::internal::Benchmark* bench) {
    bench->Arg(16 << 10)->Arg(256 << 10)->Arg(1 << 20)->Arg(30 << 20);
}

void RegisterFinder(const char* name, SignatureFinder find) {
    const std::string suffix = std::string("/") + name;
    benchmark::RegisterBenchmark(("FindAllFrames" + suffix).c_str(), FindAllFrames, find)
        ->Apply(FrameSizes);
    benchmark::RegisterBenchmark(("FindNoSignature" + suffix).c_str(), FindNoSignature, find)
        ->Apply(SearchLengths);
}

}  // namespace

int main(int argc, char** argv) {
    for (const NamedSignatureFinder& finder : RunnableSignatureFinders()) {
        RegisterFinder(finder.name, finder.find);
    }
    RegisterFinder("Fastest", FindSignature);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
