// Which file an open stream or a path leads to: enough to tell whether a path still names the
// file that was opened by it.
// On POSIX systems a file is its device and inode; on Windows, its volume serial number and file
// index. Its length is the source reader's to measure.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>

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
std::optional<FileIdentity> IdentityOfStream(std::FILE* stream);
std::optional<FileTimes> TimesOfStream(std::FILE* stream);

// The file path (UTF-8) leads to now, opened the way the scan opens its source; nothing when it
// leads to no file that could be scanned.
std::optional<FileIdentity> IdentityAtPath(const char* path);
