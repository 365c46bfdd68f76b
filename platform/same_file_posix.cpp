/*
 * Describes files through stat: identity from device and inode, and times as nanosecond counts.
 * Open files go through fstat; entries go through lstat, so a link at the end of a path is
 * described itself, not its target.
 */
#include <sys/stat.h>

#include "platform/same_file.h"

namespace tarnwick::platform {
namespace {

// Seconds times this plus the nanoseconds: 2 s and 5 ns give 2000000005.
constexpr std::int64_t kNanoseconds = 1000000000;

FileIdentity IdentityIn(const struct stat& status) {
    return FileIdentity{static_cast<std::uint64_t>(status.st_dev),
                        static_cast<std::uint64_t>(status.st_ino)};
}

}  // namespace

std::optional<FileIdentity> IdentityOf(NativeFile file) {
    struct stat status;
    if (fstat(file, &status) != 0) {
        return std::nullopt;
    }
    return IdentityIn(status);
}

std::optional<FileTimes> TimesOf(NativeFile file) {
    struct stat status;
    if (fstat(file, &status) != 0) {
        return std::nullopt;
    }
    return FileTimes{status.st_mtim.tv_sec * kNanoseconds + status.st_mtim.tv_nsec,
                     status.st_ctim.tv_sec * kNanoseconds + status.st_ctim.tv_nsec};
}

std::optional<EntryState> EntryStateAt(const std::string& path) {
    struct stat status;
    if (lstat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return EntryState{IdentityIn(status), static_cast<std::int64_t>(status.st_size),
                      status.st_mtim.tv_sec * kNanoseconds + status.st_mtim.tv_nsec};
}

}  // namespace tarnwick::platform
