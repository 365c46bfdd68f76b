// The full path of a file on POSIX systems: what a path names.
// A path is resolved as the kernel finds it: links and ".." in the order they come.
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/paths.h"
#include "runtime/errors.h"
#include "runtime/file_system.h"

namespace tarnwick::runtime {
namespace {

namespace fs = std::filesystem;

// The folder as the kernel finds it. Folders that do not exist yet have nothing for the kernel to
// resolve and are taken as text, but one that is climbed out of with ".." is an error, as the
// kernel itself would answer (dirNFErr in error).
std::optional<fs::path> ResolveFolder(const fs::path& folder, OSErr& error) {
    fs::path existing;
    fs::path missing;
    std::error_code code;
    for (const fs::path& part : folder) {
        if (missing.empty() && fs::exists(existing / part, code)) {
            existing /= part;
        } else {
            missing /= part;
        }
    }
    for (const fs::path& part : missing) {
        if (part == "..") {
            error = dirNFErr;
            return std::nullopt;
        }
    }
    const fs::path resolved = fs::canonical(existing, code);
    if (code) {
        return std::nullopt;
    }
    return missing.empty() ? resolved : resolved / missing.lexically_normal();
}

bool IsInProcFileSystem(const fs::path& folder) {
    struct statfs status;
    return statfs(folder.c_str(), &status) == 0 && status.f_type == PROC_SUPER_MAGIC;
}

// The path that the kernel shows as the target of one of /proc's links to an open file, when
// that path names the same file (a deleted file or a pipe has none).
std::optional<fs::path> OwnPathOfOpenFile(const fs::path& link) {
    std::error_code code;
    const fs::path target = fs::read_symlink(link, code);
    struct stat open;
    struct stat named;
    if (code || !target.is_absolute() || stat(link.c_str(), &open) != 0 ||
        stat(target.c_str(), &named) != 0 || open.st_dev != named.st_dev ||
        open.st_ino != named.st_ino) {
        return std::nullopt;
    }
    return target;
}

// The path itself, unless the links at its end lead through /proc to a file this process has
// open: then that file's own path, or nothing when it has none.
std::optional<fs::path> WithoutProcessLinks(const fs::path& path) {
    constexpr int kMostLinks = 40;  // as many as the kernel follows
    fs::path at = path;
    for (int hop = 0; hop < kMostLinks; ++hop) {
        std::error_code code;
        if (!fs::is_symlink(at, code)) {
            return path;
        }
        if (IsInProcFileSystem(at.parent_path())) {
            return OwnPathOfOpenFile(at);
        }
        const fs::path target = fs::read_symlink(at, code);
        if (code) {
            return path;
        }
        at = target.is_absolute() ? target : at.parent_path() / target;
    }
    return path;
}

}  // namespace

std::optional<std::string> FullPath(const std::string& path, OSErr& error) {
    const fs::path given(path);
    const fs::path name = given.filename();
    error = couldNotResolveDataRef;
    if (name.empty() || name == "." || name == "..") {
        return std::nullopt;
    }
    std::error_code code;
    const fs::path folder = fs::absolute(given, code).parent_path();
    const std::optional<fs::path> resolved = code ? std::nullopt : ResolveFolder(folder, error);
    if (!resolved) {
        return std::nullopt;
    }
    const std::optional<fs::path> full = WithoutProcessLinks(*resolved / name);
    if (!full) {
        return std::nullopt;
    }
    error = noErr;
    return full->string();
}

}  // namespace tarnwick::runtime
