// The room left for new files on Windows.
#include <windows.h>

#include <string>

#include "platform/paths.h"
#include "platform/wide_text.h"
#include "runtime/file_system.h"

namespace tarnwick::runtime {

std::optional<std::uint64_t> FreeSpaceBeside(const std::string& path) {
    // The folder with its separator: a drive's root ("C:\\") is then the root, not the drive's
    // working folder.
    const std::string part = platform::FolderPartOf(path);
    const std::string folder = part.empty() ? "." : part;
    ULARGE_INTEGER available{};
    if (!GetDiskFreeSpaceExW(platform::WideFromUtf8(folder).c_str(), &available, nullptr,
                             nullptr)) {
        return std::nullopt;
    }
    return available.QuadPart;
}

}  // namespace tarnwick::runtime
