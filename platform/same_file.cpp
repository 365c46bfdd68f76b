// What both platforms share of "the same file": the answers for two paths.
#include "platform/same_file.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

namespace tarnwick::platform {
namespace {

std::filesystem::path FromUtf8(const std::string& path) {
    return std::filesystem::path(
        std::u8string(reinterpret_cast<const char8_t*>(path.data()), path.size()));
}

// The bytes compared at each end of the files.
constexpr std::uintmax_t kEndBytes = 64 * 1024;

// The first and last kEndBytes of a file of the given size; empty when it cannot be read.
std::vector<char> EndsOf(const std::filesystem::path& path, std::uintmax_t size) {
    std::ifstream file(path, std::ios::binary);
    const std::uintmax_t each = std::min(size, kEndBytes);
    std::vector<char> ends(static_cast<std::size_t>(2 * each));
    file.read(ends.data(), static_cast<std::streamsize>(each));
    file.seekg(static_cast<std::streamoff>(size - each));
    file.read(ends.data() + each, static_cast<std::streamsize>(each));
    return file ? ends : std::vector<char>{};
}

}  // namespace

bool NamesSameFile(const std::string& pathA, const std::string& pathB) {
    std::error_code error;
    return std::filesystem::equivalent(FromUtf8(pathA), FromUtf8(pathB), error);
}

bool HoldsSameContent(const std::string& pathA, const std::string& pathB) {
    std::error_code error;
    const std::filesystem::path a = FromUtf8(pathA);
    const std::filesystem::path b = FromUtf8(pathB);
    if (!std::filesystem::is_regular_file(a, error) ||
        !std::filesystem::is_regular_file(b, error)) {
        return false;
    }
    // Times are not compared: a view hands them on rounded (SMB, sshfs, FAT) or through
    // floating point (FUSE pass-throughs), so one file's times differ between two of its views.
    const std::uintmax_t size = std::filesystem::file_size(a, error);
    if (error || std::filesystem::file_size(b, error) != size || error) {
        return false;
    }
    const std::vector<char> ends = EndsOf(a, size);
    return !ends.empty() && EndsOf(b, size) == ends;
}

}  // namespace tarnwick::platform
