/*
 * These are the Windows forms of the positioned reads and the stream opening. ReadAt hands
 * ReadFile an OVERLAPPED that carries the offset. OpenStreamToRead opens with _wfopen and then
 * checks the entry's kind through _fstat64.
 */
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <limits>
#include <string>

#include "platform/file_reads.h"
#include "platform/wide_text.h"

namespace tarnwick::platform {

NativeFile NativeFileOf(std::FILE* stream) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
}

std::size_t ReadAt(NativeFile file, std::uint64_t offset, void* bytes, std::size_t count,
                   bool& failed) {
    // A read with an offset on a handle opened for ordinary reading waits for its bytes; only the
    // end of the file ends it without bytes and without failing.
    OVERLAPPED at{};
    // The 64-bit offset is split into its low and high 32-bit halves: 0x100000005 gives Offset 5
    // and OffsetHigh 1.
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    // Each call reads at most 2^30 bytes, since ReadFile takes a DWORD count; a larger request
    // arrives in part, and ReadAllAt loops for the rest.
    const auto wanted = static_cast<DWORD>(std::min<std::size_t>(count, 1u << 30));
    failed = offset > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (failed) {
        return 0;
    }
    if (!ReadFile(file, bytes, wanted, &got, &at)) {
        // Reaching the end of the file is no failure here; the call answers the bytes it got.
        failed = GetLastError() != ERROR_HANDLE_EOF;
        return failed ? 0 : got;
    }
    return got;
}

namespace {

bool IsAccepted(std::FILE* stream, Accepted accepted) {
    struct _stat64 status;
    if (_fstat64(_fileno(stream), &status) != 0) {
        return false;
    }
    return S_ISREG(status.st_mode) ||
           (accepted == Accepted::RegularFileOrBlockDevice && S_ISBLK(status.st_mode));
}

}  // namespace

std::FILE* OpenStreamToRead(const char* path, Accepted accepted) {
    const std::wstring widePath = WideFromUtf8(path);
    // An empty wide path opens nothing.
    std::FILE* stream = widePath.empty() ? nullptr : _wfopen(widePath.c_str(), L"rb");
    if (stream != nullptr && !IsAccepted(stream, accepted)) {
        std::fclose(stream);
        return nullptr;
    }
    return stream;
}

int SeekStream(std::FILE* stream, std::int64_t offset, int origin) {
    return _fseeki64(stream, offset, origin);
}

std::int64_t TellStream(std::FILE* stream) {
    return _ftelli64(stream);
}

}  // namespace tarnwick::platform
