// The runtime's only contact with the platform: files named by UTF-8 paths.
// Each platform answers in two units: existing_files_* resolves what a path names and opens files
// to read; new_files_* writes new files and places them. file_system.cpp holds what both share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "movie/movie_services.h"
#include "platform/file_places.h"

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

// A file opened only for reading, read at 64-bit positions: an old movie whose mark is looked
// for.
class SourceFile {
  public:
    virtual ~SourceFile() = default;
    // Reads exactly size bytes at offset; readErr when they could not all be read.
    virtual OSErr ReadAt(std::uint64_t offset, char* bytes, std::size_t size) = 0;
};

// Opens an existing file for reading only; null with the error (readErr, ...) when it cannot.
std::unique_ptr<SourceFile> OpenForReading(const std::string& path, OSErr& error);

// Asked right before a new file replaces the entry at path: noErr lets it, an error keeps the
// entry and is the placement's result.
using ReplaceCheck = std::function<OSErr(const std::string& path)>;

// A new file that this runtime alone writes beside a path, and that takes the path only when it
// is complete. Destroying it before it is placed removes it: nothing of it remains.
class NewFile {
  public:
    virtual ~NewFile() = default;
    // Errors are OSErr values (dskFulErr when the disk is full, ioErr otherwise).
    virtual OSErr Write(const char* bytes, std::size_t size) = 0;
    // Overwrites bytes already written, at offset; the end where Write appends stays.
    virtual OSErr WriteAt(std::uint64_t offset, const char* bytes, std::size_t size) = 0;
    // Cuts the file to size bytes, freeing what lay beyond; Write appends there next.
    virtual OSErr TruncateTo(std::uint64_t size) = 0;
    // Forces the contents to the disk, closes the file and gives it its path. An existing entry
    // at the path is replaced (a link itself, never its target) only when mayReplace, asked just
    // before, allows it; without mayReplace an existing entry makes it fail with dupFNErr. On
    // failure nothing of the new file remains.
    virtual OSErr Place(const ReplaceCheck& mayReplace) = 0;
};

// Creates a new file in the folder of path, to be placed at path; never opens an existing file or
// follows a link.
// Where the file system allows it (Linux), the file has no name until it is placed, so nothing of
// it remains however the process ends before. Elsewhere it has a hidden name of its own in that
// folder, which POSIX systems remove again should a stop signal (SIGINT, SIGTERM or SIGHUP) end
// the process first (SIGKILL leaves it).
// On failure the result is null and error says why (dirNFErr, permErr, ...).
std::unique_ptr<NewFile> CreateFileBeside(const std::string& path, OSErr& error);

// Opens the file at path itself to be written from its start: made where nothing is there,
// emptied where a file is. Placing it only forces it to the disk (the check is not asked), and
// what was written stays, placed or not. This is how QuickTime's documentation describes its
// own storage, for the stand-in that behaves so (StorageBehaviour::Documented); our storage
// never writes a movie where it could be seen half-written.
std::unique_ptr<NewFile> CreateFileInPlace(const std::string& path, OSErr& error);

// The bytes free for a new file in the folder of path; nothing when the system does not say.
std::optional<std::uint64_t> FreeSpaceBeside(const std::string& path);

using platform::HiddenNameBeside;

// For the platform files: gives the complete file at `from` the name `to` through the platform's
// placement, as NewFile::Place describes; fromSystem turns the system's error number into a
// result code.
OSErr PlaceAt(const std::string& from, const std::string& to, const ReplaceCheck& mayReplace,
              OSErr (*fromSystem)(unsigned long));

}  // namespace tarnwick::runtime
