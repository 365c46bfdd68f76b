// Reading files at 64-bit positions, the same way on POSIX systems and Windows, and opening a file
// to read without waiting on a named pipe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>

namespace tarnwick::platform {

// An open file as the system names it: a descriptor on POSIX systems, a handle on Windows.
#ifdef _WIN32
using NativeFile = void*;
#else
using NativeFile = int;
#endif

// The file under a standard stream.
NativeFile NativeFileOf(std::FILE* stream);

// One read of up to count bytes at offset; how many arrived, 0 at the end of the file. A read
// that fails answers 0 with failed set, as does one at an offset past the largest file position
// (2^63 - 1). A read of more than 1 GiB may arrive in part.
std::size_t ReadAt(NativeFile file, std::uint64_t offset, void* bytes, std::size_t count,
                   bool& failed);

// Reads exactly count bytes at offset; false when they could not all be read, because a read
// failed or the file ended first.
bool ReadAllAt(NativeFile file, std::uint64_t offset, void* bytes, std::size_t count);

// The same two reads over a file that another part holds open (a failing medium under test, the
// runtime's source file): handed to a reader that must not know how the file is held.
using ReadAtFunction = std::function<std::size_t(std::uint64_t offset, unsigned char* bytes,
                                                 std::size_t count, bool& failed)>;
using ReadAllAtFunction = std::function<bool(std::uint64_t offset, char* bytes, std::size_t count)>;

enum class Accepted { RegularFile, RegularFileOrBlockDevice };

// Opens path (UTF-8) as a stream for binary reading when it names an entry of the accepted kind,
// following a link at its end; null for anything else, without waiting on a named pipe. Its
// position is set and told with SeekStream and TellStream; its file is read with ReadAt, straight
// and not through the stream's buffer (NativeFileOf).
std::FILE* OpenStreamToRead(const char* path, Accepted accepted);

// Positions stream at offset bytes from origin (SEEK_SET, SEEK_CUR or SEEK_END), with 64-bit
// offsets on every system. Returns 0 on success, nonzero on failure.
int SeekStream(std::FILE* stream, std::int64_t offset, int origin);

// The stream's position, or -1 when it cannot be told.
std::int64_t TellStream(std::FILE* stream);

#ifndef _WIN32

enum class LinkAtEnd { Follow, Refuse };

// Opens path for reading only, and keeps it only when it names an entry of the accepted kind:
// a descriptor that reads as any other, or -1. The open never waits: without O_NONBLOCK the open
// of a named pipe would wait for a writer. With LinkAtEnd::Refuse a link at the end of path is
// not followed, and is refused. Opening a terminal never makes it the controlling one.
int OpenFileToRead(const char* path, LinkAtEnd link, Accepted accepted);

#endif

}  // namespace tarnwick::platform
