#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include "platform/block_memory.h"

namespace tarnwick::platform {

namespace {

// The large page of x86-64 and of most 64-bit Arm systems: the memory starts on one, so that
// every whole large page of it can be one.
constexpr std::uintptr_t kLargePage = 2 * 1024 * 1024;

std::size_t WholePages(std::size_t bytes) {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return (bytes + page - 1) / page * page;
}

}  // namespace

// Maps a large page more than asked for, and gives back what lies before the first large page
// boundary and after the memory.
unsigned char* AllocateBlockMemory(std::size_t bytes) {
    const std::size_t length = WholePages(bytes);
    const std::size_t mapped = length + kLargePage;
    void* const map =
        mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) {
        return nullptr;
    }
    const auto start = reinterpret_cast<std::uintptr_t>(map);
    const std::uintptr_t aligned = (start + kLargePage - 1) & ~(kLargePage - 1);
    if (aligned > start) {
        munmap(map, aligned - start);
    }
    const std::uintptr_t end = aligned + length;
    if (start + mapped > end) {
        munmap(reinterpret_cast<void*>(end), start + mapped - end);
    }
    auto* memory = reinterpret_cast<unsigned char*>(aligned);
#ifdef MADV_HUGEPAGE
    madvise(memory, length, MADV_HUGEPAGE);  // a request: without large pages, small ones serve
#endif
    return memory;
}

void ReleaseBlockMemory(unsigned char* memory, std::size_t bytes) {
    if (memory != nullptr) {
        munmap(memory, WholePages(bytes));
    }
}

}  // namespace tarnwick::platform
