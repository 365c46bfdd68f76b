#include "app/same_file.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

namespace fs = std::filesystem;

fs::path PathOf(const char* utf8) {
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(utf8)));
}

// Whether the folder that holds entry lies in the process file system, as the system resolves
// it: /dev/fd is a link to /proc/self/fd, /proc/self one to the process's own folder. A bare name
// is in the working folder, where the user stands: that is taken for an ordinary folder, and
// never asked for (the run asks for it where it makes the movie's references).
bool InProcessFileSystem(const fs::path& entry) {
    if (!entry.has_parent_path()) {
        return false;
    }
    std::error_code error;
    const fs::path folder = fs::canonical(entry.parent_path(), error);
    if (error) {
        return false;
    }
    const fs::path processes("/proc");
    return std::mismatch(processes.begin(), processes.end(), folder.begin(), folder.end()).first ==
           processes.end();
}

fs::file_status StatusOf(const char* path) {
    std::error_code error;
    return fs::status(PathOf(path), error);
}

}  // namespace

bool NamesDevice(const char* path) {
    const fs::file_status status = StatusOf(path);
    return fs::is_block_file(status) || fs::is_character_file(status);
}

// The links are followed one at a time, as the system follows them, up to its own bound: the
// last of them, a descriptor's entry, leads straight to the file and hides where it was found.
bool NamesDescriptor(const char* path) {
    constexpr int kLinksFollowed = 40;  // Linux's MAXSYMLINKS
    fs::path entry = PathOf(path);
    for (int link = 0; link <= kLinksFollowed; ++link) {
        if (InProcessFileSystem(entry)) {
            return true;
        }
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(entry, error))) {
            return false;
        }
        const fs::path target = fs::read_symlink(entry, error);
        if (error) {
            return false;
        }
        entry = target.is_absolute() ? target : entry.parent_path() / target;
    }
    return false;
}

bool NamesPipeOrSocket(const char* path) {
    const fs::file_status status = StatusOf(path);
    return fs::is_fifo(status) || fs::is_socket(status);
}
