// Reading files at 64-bit positions, the same way on POSIX systems and Windows, and (POSIX
// systems) opening a file to read without waiting on a named pipe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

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
// that fails answers 0 with failed set. A read of more than 1 GiB may arrive in part.
std::size_t ReadAt(NativeFile file, std::uint64_t offset, void* bytes, std::size_t count,
                   bool& failed);

// Reads exactly count bytes at offset; false when they could not all be read, because a read
// failed or the file ended first.
bool ReadAllAt(NativeFile file, std::uint64_t offset, void* bytes, std::size_t count);

#ifndef _WIN32

enum class LinkAtEnd { Follow, Refuse };
enum class Accepted { RegularFile, RegularFileOrBlockDevice };

// Opens path for reading only, and keeps it only when it names an entry of the accepted kind:
// a descriptor that reads as any other, or -1. The open never waits: without O_NONBLOCK the open
// of a named pipe would wait for a writer. With LinkAtEnd::Refuse a link at the end of path is
// not followed, and is refused. Opening a terminal never makes it the controlling one.
int OpenFileToRead(const char* path, LinkAtEnd link, Accepted accepted);

#endif

}  // namespace tarnwick::platform
