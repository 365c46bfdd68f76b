// The runtime's only contact with the platform: files named by UTF-8 paths. Per platform,
// full_path_* resolves what a path names and free_space_* the room beside it; file_system.cpp
// holds the new files, over the platform's (platform/new_files.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "movie/movie_services.h"
#include "platform/file_places.h"
#include "platform/new_files.h"

namespace tarnwick::runtime {

// On POSIX systems a file's name is any string of bytes; on Windows it is Unicode text, which
// reaches the runtime as UTF-8.
#ifdef _WIN32
inline constexpr bool kFileNamesAreBytes = false;
#else
inline constexpr bool kFileNamesAreBytes = true;
#endif

// The absolute form of a path that names a file, as the system finds that file.
// On POSIX systems the kernel resolves the folder part: links and ".." in the order they come (a
// folder link followed by ".." leads to the link target's parent). On Windows "." and ".." are
// removed as text, as Windows itself does.
// The last part is kept as given: a link there is the file named. The exception is a link through
// which a process reaches its open files (/proc/self/fd/0, /dev/stdin), which means nothing to
// another process: then the path is that file's own, when it still names the same file.
// Relative paths start from the working folder.
// Nothing when the path names no file; then error says why (dirNFErr when a folder that does not
// exist is climbed out of with "..", couldNotResolveDataRef otherwise).
std::optional<std::string> FullPath(const std::string& path, OSErr& error);

// What the path names, without following a link at its end (the platform layer's).
using platform::EntryKind;
using platform::LookUpEntry;

// A new file that this runtime alone writes for a path, which it takes only when it is complete.
// It replaces nothing and renames nothing: the path must be free then. Destroying it before it is
// finished removes it: nothing of it remains.
class NewFile {
  public:
    explicit NewFile(std::unique_ptr<platform::NewFileAtPath> file) : file_(std::move(file)) {}

    // Errors are OSErr values (dskFulErr when the disk is full, ioErr otherwise).
    OSErr Write(const char* bytes, std::size_t size);
    // Overwrites bytes already written, at offset; the end where Write appends stays.
    OSErr WriteAt(std::uint64_t offset, const char* bytes, std::size_t size);
    // Cuts the file to size bytes, freeing what lay beyond; Write appends there next.
    OSErr TruncateTo(std::uint64_t size);
    // Forces the contents to the disk, closes the file and gives it its path; dupFNErr when
    // anything stands there. On failure nothing of the new file remains.
    OSErr Finish();

  private:
    std::unique_ptr<platform::NewFileAtPath> file_;
};

// Creates a new file for path, in its folder; never opens an existing file or follows a link.
// Where the file system allows it (Linux), the file has no name until it is finished, so nothing
// of it remains however the process ends before. Elsewhere it is made at path at once (dupFNErr
// when anything stands there), and POSIX systems remove it again should a stop signal (SIGINT,
// SIGTERM or SIGHUP) end the process first (SIGKILL leaves it).
// On failure the result is null and error says why (dirNFErr, permErr, ...).
std::unique_ptr<NewFile> CreateFileAt(const std::string& path, OSErr& error);

// The bytes free for a new file in the folder of path; nothing when the system does not say.
std::optional<std::uint64_t> FreeSpaceBeside(const std::string& path);

}  // namespace tarnwick::runtime
