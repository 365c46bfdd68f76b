#include "bitstream/file_identity.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include "bitstream/file_stream.h"
#include "platform/file_reads.h"

std::optional<FileIdentity> IdentityOfStream(std::FILE* stream) {
    if (stream == nullptr) {
        return std::nullopt;
    }
#ifdef _WIN32
    // The C runtime's stat gives no file number on Windows; the handle's information does.
    const HANDLE handle = tarnwick::platform::NativeFileOf(stream);
    BY_HANDLE_FILE_INFORMATION information;
    if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &information)) {
        return std::nullopt;
    }
    return FileIdentity{
        information.dwVolumeSerialNumber,
        (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow};
#else
    struct stat status;
    if (fstat(fileno(stream), &status) != 0) {
        return std::nullopt;
    }
    return FileIdentity{static_cast<std::uint64_t>(status.st_dev),
                        static_cast<std::uint64_t>(status.st_ino)};
#endif
}

std::optional<FileTimes> TimesOfStream(std::FILE* stream) {
    if (stream == nullptr) {
        return std::nullopt;
    }
#ifdef _WIN32
    const HANDLE handle = tarnwick::platform::NativeFileOf(stream);
    FILETIME written;
    if (handle == INVALID_HANDLE_VALUE || !GetFileTime(handle, nullptr, nullptr, &written)) {
        return std::nullopt;
    }
    const auto time = static_cast<std::int64_t>((std::uint64_t{written.dwHighDateTime} << 32) |
                                                written.dwLowDateTime);
    return FileTimes{time, time};
#else
    struct stat status;
    if (fstat(fileno(stream), &status) != 0) {
        return std::nullopt;
    }
    constexpr std::int64_t kNanoseconds = 1000000000;
    return FileTimes{status.st_mtim.tv_sec * kNanoseconds + status.st_mtim.tv_nsec,
                     status.st_ctim.tv_sec * kNanoseconds + status.st_ctim.tv_nsec};
#endif
}

std::optional<FileIdentity> IdentityAtPath(const char* path) {
    std::FILE* stream = OpenScannableFile(path);
    std::optional<FileIdentity> identity = IdentityOfStream(stream);
    if (stream != nullptr) {
        std::fclose(stream);
    }
    return identity;
}
