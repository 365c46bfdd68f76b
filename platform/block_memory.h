// Memory for the blocks a file is read into: page-aligned, allocated once for a run. On Linux it
// is asked for in large pages (transparent huge pages) where the system gives them: the first
// reads then fault in one large page instead of one 4 KiB page after another, and in a virtual
// machine each such fault may cost as much as reading 200 KB from the page cache.
#pragma once

#include <cstddef>

namespace tarnwick::platform {

// bytes of memory aligned on a page, or null when there is none to have.
unsigned char* AllocateBlockMemory(std::size_t bytes);
// Gives back what AllocateBlockMemory(bytes) gave; nothing for null.
void ReleaseBlockMemory(unsigned char* memory, std::size_t bytes);

}  // namespace tarnwick::platform
