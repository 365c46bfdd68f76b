/*
 * Allocates and frees raw byte blocks aligned to 4096 bytes through the aligned forms of global
 * new and delete; allocation answers null instead of throwing.
 */
#include <new>

#include "platform/block_memory.h"

namespace tarnwick::platform {

namespace {

constexpr std::align_val_t kPageAlignment{4096};

}  // namespace

unsigned char* AllocateBlockMemory(std::size_t bytes) {
    return static_cast<unsigned char*>(::operator new[](bytes, kPageAlignment, std::nothrow));
}

void ReleaseBlockMemory(unsigned char* memory, std::size_t /*bytes*/) {
    ::operator delete[](memory, kPageAlignment);
}

}  // namespace tarnwick::platform
