// New files on POSIX systems: the room left for them, and bytes copied into them from file to
// file inside the kernel (copy_file_range) where it does that.
#include <errno.h>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/file_errors.h"
#include "platform/paths.h"
#include "runtime/file_system.h"
#include "runtime/file_system_posix.h"

namespace tarnwick::runtime {
namespace {

#ifdef __linux__

// Once the kernel refuses to copy between two files (another file system, an old kernel), every
// later copy of the run takes the plain path at once.
bool kernelCopyRefused = false;

bool IsKernelCopyRefusal(int number) {
    return number == EXDEV || number == ENOSYS || number == EINVAL || number == EOPNOTSUPP;
}

OSErr CopyInKernel(const PosixSourceFile& source, std::uint64_t& offset, std::uint64_t& size,
                   int fd) {
    constexpr std::uint64_t kLargestCopy = 1 << 30;
    while (size > 0 && !kernelCopyRefused) {
        loff_t from = static_cast<loff_t>(offset);
        const ssize_t copied = copy_file_range(source.Descriptor(), &from, fd, nullptr,
                                               std::min(size, kLargestCopy), 0);
        if (copied > 0) {
            offset += static_cast<std::uint64_t>(copied);
            size -= static_cast<std::uint64_t>(copied);
            continue;
        }
        if (copied < 0 && errno == EINTR) {
            continue;
        }
        if (copied < 0 && IsKernelCopyRefusal(errno)) {
            kernelCopyRefused = true;
        } else if (copied < 0 &&
                   platform::ResultCodeOf(static_cast<platform::SystemError>(errno)) == dskFulErr) {
            return dskFulErr;
        }
        break;
    }
    return noErr;
}

#else

OSErr CopyInKernel(const PosixSourceFile&, std::uint64_t&, std::uint64_t&, int) {
    return noErr;
}

#endif

}  // namespace

OSErr CopyWithinSystem(SourceFile& source, std::uint64_t& offset, std::uint64_t& size,
                       platform::NativeFile file) {
    if (const auto* ownSource = dynamic_cast<const PosixSourceFile*>(&source)) {
        return CopyInKernel(*ownSource, offset, size, file);
    }
    return noErr;
}

std::optional<std::uint64_t> FreeSpaceBeside(const std::string& path) {
    struct statvfs volume;
    if (statvfs(platform::FolderOf(path).c_str(), &volume) != 0) {
        return std::nullopt;
    }
    return std::uint64_t{volume.f_bavail} * volume.f_frsize;
}

}  // namespace tarnwick::runtime
