/*
 * Splits path text at its last separator. FolderOf and NameOf are built on FolderPartOf:
 * "movies/take.mov" gives "movies" and "take.mov", "/take.mov" gives "/", and a bare "take.mov"
 * gives ".".
 */
#include "platform/paths.h"

namespace tarnwick::platform {
namespace {

#ifdef _WIN32
constexpr const char* kSeparators = "/\\";
#else
constexpr const char* kSeparators = "/";
#endif

}  // namespace

std::string FolderPartOf(const std::string& path) {
    const std::size_t separator = path.find_last_of(kSeparators);
    return separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
}

std::string FolderOf(const std::string& path) {
    const std::string part = FolderPartOf(path);
    if (part.empty()) {
        return ".";
    }
    return part.size() == 1 ? part : part.substr(0, part.size() - 1);
}

std::string NameOf(const std::string& path) {
    return path.substr(FolderPartOf(path).size());
}

}  // namespace tarnwick::platform
