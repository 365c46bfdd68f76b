// The room left for new files on POSIX systems.
#include <sys/statvfs.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/paths.h"
#include "runtime/file_system.h"

namespace tarnwick::runtime {

std::optional<std::uint64_t> FreeSpaceBeside(const std::string& path) {
    struct statvfs volume;
    if (statvfs(platform::FolderOf(path).c_str(), &volume) != 0) {
        return std::nullopt;
    }
    return std::uint64_t{volume.f_bavail} * volume.f_frsize;
}

}  // namespace tarnwick::runtime
