/*
 * Opens for reading through the platform layer, accepting regular files or block devices.
 */
#include "bitstream/file_stream.h"

#include "platform/file_reads.h"

std::FILE* OpenScannableFile(const char* path) {
    return tarnwick::platform::OpenStreamToRead(
        path, tarnwick::platform::Accepted::RegularFileOrBlockDevice);
}
