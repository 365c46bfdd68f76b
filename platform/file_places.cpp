// What both platforms share: the hidden names of files not yet in place.
#include <random>

#include "platform/file_places.h"
#include "platform/paths.h"

namespace tarnwick::platform {

std::string HiddenNameBeside(const std::string& path) {
    static std::mt19937_64 names{std::random_device{}()};
    return FolderPartOf(path) + ".tarnwick-" + std::to_string(names() % 1000000000) + ".part";
}

}  // namespace tarnwick::platform
