// The full path of a file on Windows: what a path names.
// "." and ".." are removed from a path as text, as Windows itself does.
#include <windows.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "runtime/errors.h"
#include "runtime/file_system.h"

namespace tarnwick::runtime {
std::optional<std::string> FullPath(const std::string& path, OSErr& error) {
    namespace fs = std::filesystem;
    error = couldNotResolveDataRef;
    if (path.empty()) {
        return std::nullopt;
    }
    std::error_code code;
    const fs::path absolute = fs::absolute(fs::path(std::u8string(path.begin(), path.end())), code);
    if (code) {
        return std::nullopt;
    }
    error = noErr;
    const std::u8string normal = absolute.lexically_normal().u8string();
    return std::string(normal.begin(), normal.end());
}

}  // namespace tarnwick::runtime
