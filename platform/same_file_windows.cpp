/*
 * Describes files through the handle's information. Identity is the volume serial number plus the
 * file index joined from its two 32-bit halves, for example high 1 and low 2 give 4294967298. The
 * last write time, taken as one 64-bit count, serves as both times.
 */
#include <windows.h>

#include "platform/same_file.h"

namespace tarnwick::platform {
namespace {

// The C runtime's stat gives no file number on Windows; the handle's information does.
std::optional<BY_HANDLE_FILE_INFORMATION> InformationOf(NativeFile file) {
    BY_HANDLE_FILE_INFORMATION information;
    if (file == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(file, &information)) {
        return std::nullopt;
    }
    return information;
}

}  // namespace

std::optional<FileIdentity> IdentityOf(NativeFile file) {
    const std::optional<BY_HANDLE_FILE_INFORMATION> information = InformationOf(file);
    if (!information) {
        return std::nullopt;
    }
    return FileIdentity{
        information->dwVolumeSerialNumber,
        (std::uint64_t{information->nFileIndexHigh} << 32) | information->nFileIndexLow};
}

std::optional<FileTimes> TimesOf(NativeFile file) {
    const std::optional<BY_HANDLE_FILE_INFORMATION> information = InformationOf(file);
    if (!information) {
        return std::nullopt;
    }
    const FILETIME& written = information->ftLastWriteTime;
    const auto time = static_cast<std::int64_t>((std::uint64_t{written.dwHighDateTime} << 32) |
                                                written.dwLowDateTime);
    // There is no separate change time here, so both fields hold the write time.
    return FileTimes{time, time};
}

}  // namespace tarnwick::platform
