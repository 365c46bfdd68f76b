#include <io.h>
#include <windows.h>

#include <algorithm>

#include "platform/file_reads.h"

namespace tarnwick::platform {

NativeFile NativeFileOf(std::FILE* stream) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
}

std::size_t ReadAt(NativeFile file, std::uint64_t offset, void* bytes, std::size_t count,
                   bool& failed) {
    // A read with an offset on a handle opened for ordinary reading waits for its bytes; only the
    // end of the file ends it without bytes and without failing.
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    const auto wanted = static_cast<DWORD>(std::min<std::size_t>(count, 1u << 30));
    failed = false;
    if (!ReadFile(file, bytes, wanted, &got, &at)) {
        failed = GetLastError() != ERROR_HANDLE_EOF;
        return failed ? 0 : got;
    }
    return got;
}

}  // namespace tarnwick::platform
