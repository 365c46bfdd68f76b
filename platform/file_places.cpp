// What both platforms share: the hidden names of files not yet in place.
#include <random>

#include "platform/file_places.h"
#include "platform/paths.h"

namespace tarnwick::platform {

std::string HiddenNameBeside(const std::string& path) {
    static std::mt19937_64 names{std::random_device{}()};
    return FolderPartOf(path) + ".tarnwick-" + std::to_string(names() % 1000000000) + ".part";
}

std::optional<std::string> FreeHiddenNameBeside(const std::string& path) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string hidden = HiddenNameBeside(path);
        if (LookUpEntry(hidden) == EntryKind::Missing) {
            return hidden;
        }
    }
    return std::nullopt;
}

}  // namespace tarnwick::platform
