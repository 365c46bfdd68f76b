// "The same file", one notion of it for the whole tool: which file an open file or a path leads
// to, and whether two files hold the same content. The source reader asks whether its source is
// still the file at its path, the repair job whether the movie's path names the source, and the
// movie's placement whether the entry at the movie's path is still the one it judged.
// On POSIX systems a file is its device and inode; on Windows, its volume serial number and file
// index. (Times say only that a file did not change; they never say which file it is.)
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/file_reads.h"

namespace tarnwick::platform {

struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t file = 0;

    bool operator==(const FileIdentity&) const = default;
};

// When a file's bytes, and its record (its size among them), last changed, as the system counts
// time: a file written in place keeps its identity and its length, not these. Windows keeps no
// change time apart from the write time.
struct FileTimes {
    std::int64_t modified = 0;
    std::int64_t changed = 0;

    bool operator==(const FileTimes&) const = default;
};

// Nothing when the system cannot tell.
std::optional<FileIdentity> IdentityOf(NativeFile file);
std::optional<FileTimes> TimesOf(NativeFile file);

#ifndef _WIN32

// The entry a name leads to, without following a link at its end, as far as a check of it and
// its replacement must agree on it: its identity, its size and, since a rename moves the change
// time, its modification time. Nothing when nothing is there.
struct EntryState {
    FileIdentity identity;
    std::int64_t size = 0;
    std::int64_t modified = 0;

    bool operator==(const EntryState&) const = default;
};
std::optional<EntryState> EntryStateAt(const std::string& path);

#endif

// True when both UTF-8 paths name one existing file, through a link or not.
bool NamesSameFile(const std::string& pathA, const std::string& pathB);

// True when both UTF-8 paths name regular files of the same size whose first and last 64 KiB are
// the same bytes: one file reached two ways that the system does not tell apart (a second view of
// its folder, a name that differs in case on a volume that ignores case), or a copy of it, which
// is as well left alone. Only regular files are read.
bool HoldsSameContent(const std::string& pathA, const std::string& pathB);

}  // namespace tarnwick::platform
