/*
 * Asks the system for an open stream's status, through the Windows handle's information or POSIX
 * fstat. It reduces that status either to an identity of volume and file number or to modified and
 * changed times. IdentityAtPath opens the path the way the scan does, takes the identity, and
 * closes the stream again.
 */
#include "bitstream/file_identity.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include "bitstream/file_stream.h"
#include "platform/file_reads.h"

namespace {

#ifdef _WIN32
using FileStatus = BY_HANDLE_FILE_INFORMATION;
#else
using FileStatus = struct stat;
#endif

// What the system says of the stream's open file; nothing when it says nothing.
std::optional<FileStatus> StatusOfStream(std::FILE* stream) {
    if (stream == nullptr) {
        return std::nullopt;
    }
    FileStatus status;
#ifdef _WIN32
    // The C runtime's stat gives no file number on Windows; the handle's information does.
    const HANDLE handle = tarnwick::platform::NativeFileOf(stream);
    if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &status)) {
        return std::nullopt;
    }
#else
    if (fstat(fileno(stream), &status) != 0) {
        return std::nullopt;
    }
#endif
    return status;
}

}  // namespace

std::optional<FileIdentity> IdentityOfStream(std::FILE* stream) {
    const std::optional<FileStatus> status = StatusOfStream(stream);
    if (!status) {
        return std::nullopt;
    }
#ifdef _WIN32
    // The file index comes as two 32-bit halves, joined high half first into one 64-bit number.
    return FileIdentity{status->dwVolumeSerialNumber,
                        (std::uint64_t{status->nFileIndexHigh} << 32) | status->nFileIndexLow};
#else
    return FileIdentity{static_cast<std::uint64_t>(status->st_dev),
                        static_cast<std::uint64_t>(status->st_ino)};
#endif
}

std::optional<FileTimes> TimesOfStream(std::FILE* stream) {
    const std::optional<FileStatus> status = StatusOfStream(stream);
    if (!status) {
        return std::nullopt;
    }
#ifdef _WIN32
    const FILETIME& written = status->ftLastWriteTime;
    // FILETIME counts 100-nanosecond ticks. The last write time fills both fields because Windows
    // keeps no separate change time.
    const auto time = static_cast<std::int64_t>((std::uint64_t{written.dwHighDateTime} << 32) |
                                                written.dwLowDateTime);
    return FileTimes{time, time};
#else
    constexpr std::int64_t kNanoseconds = 1000000000;
    // Seconds and nanoseconds fold into one count: 3 s and 250 ns give 3000000250.
    return FileTimes{status->st_mtim.tv_sec * kNanoseconds + status->st_mtim.tv_nsec,
                     status->st_ctim.tv_sec * kNanoseconds + status->st_ctim.tv_nsec};
#endif
}

std::optional<FileIdentity> IdentityAtPath(const char* path) {
    std::FILE* stream = OpenScannableFile(path);
    std::optional<FileIdentity> identity = IdentityOfStream(stream);
    // A path that opens nothing yields no identity, and there is no stream to close.
    if (stream != nullptr) {
        std::fclose(stream);
    }
    return identity;
}
