/*
 * Reads exactly count bytes by calling ReadAt until all have arrived, advancing the offset and the
 * buffer past each partial read; a failure or an early end answers false.
 */
#include "platform/file_reads.h"

namespace tarnwick::platform {

bool ReadAllAt(NativeFile file, std::uint64_t offset, void* bytes, std::size_t count) {
    auto* at = static_cast<unsigned char*>(bytes);
    while (count > 0) {
        bool failed = false;
        const std::size_t got = ReadAt(file, offset, at, count, failed);
        if (failed || got == 0) {
            return false;
        }
        at += got;
        offset += got;
        count -= got;
    }
    return true;
}

}  // namespace tarnwick::platform
