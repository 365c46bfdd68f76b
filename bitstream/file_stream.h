// The files the scan reads: only one that can be scanned, never a folder, a pipe or a device
// other than a whole card. The platform layer (platform/file_reads.h) opens, positions and reads
// the stream.
#pragma once

#include <cstdio>

// Opens path (UTF-8) for binary reading when it names a file that can be scanned: a regular file
// (or a block device such as a whole memory card), which can be sized, positioned and read from
// front to back. Anything else is refused, null, without waiting: opening a named pipe would
// otherwise block until some other program opened it for writing.
std::FILE* OpenScannableFile(const char* path);
