// The few standard-stream operations that differ between Linux and Windows: 64-bit seek and
// tell, positioned reads past the stream's buffer, and opening only a file that can be scanned,
// never a folder, a pipe or a device.
// The platform layer (platform/) does the reads and the opening; this file gives them the
// stream's form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Positions stream at offset bytes from origin (SEEK_SET, SEEK_CUR or SEEK_END).
// Returns 0 on success, nonzero on failure.
int SeekStream(std::FILE* stream, std::int64_t offset, int origin);

// The stream's position, or -1 when it cannot be told.
std::int64_t TellStream(std::FILE* stream);

// One read of up to count bytes at offset in the stream's file, straight from the file and not
// through the stream's buffer, which could widen a read to its own size; the stream's position is
// left alone. Returns how many bytes arrived: fewer at the end of the file, or none when the read
// failed (then failed is set).
std::size_t ReadFileAt(std::FILE* stream, std::uint64_t offset, unsigned char* buffer,
                       std::size_t count, bool& failed);

// Opens path (UTF-8) for binary reading when it names a file that can be scanned: a regular file
// (or, on Linux, a block device such as a whole memory card), which can be sized, positioned and
// read from front to back. Anything else is refused, null, without waiting: opening a named pipe
// would otherwise block until some other program opened it for writing.
std::FILE* OpenScannableFile(const char* path);
