// What the platform files share: the names of new files that are not yet in place.
#include <random>

#include "runtime/file_system.h"

namespace tarnwick::runtime {

std::string HiddenNameBeside(const std::string& path) {
    static std::mt19937_64 names{std::random_device{}()};
    const std::size_t separator = path.find_last_of("/\\");
    const std::string folder =
        separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
    return folder + ".tarnwick-" + std::to_string(names() % 1000000000) + ".part";
}

}  // namespace tarnwick::runtime
