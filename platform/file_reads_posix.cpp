/*
 * These are the POSIX forms of the positioned reads and the non-waiting open. ReadAt uses pread,
 * so the descriptor's own position is untouched. OpenFileToRead opens without blocking and keeps
 * only the accepted kinds. OpenStreamToRead wraps such a descriptor in a stdio stream that seeks
 * with 64-bit offsets.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include "platform/file_reads.h"

namespace tarnwick::platform {

NativeFile NativeFileOf(std::FILE* stream) {
    return fileno(stream);
}

std::size_t ReadAt(NativeFile file, std::uint64_t offset, void* bytes, std::size_t count,
                   bool& failed) {
    // An offset beyond what off_t holds fails at once instead of turning negative in the cast
    // below.
    failed = offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
    if (failed) {
        return 0;
    }
    ssize_t got = 0;
    // A read interrupted by a signal before any byte arrived is tried again.
    do {
        got = pread(file, bytes, count, static_cast<off_t>(offset));
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        failed = true;
        return 0;
    }
    return static_cast<std::size_t>(got);
}

int OpenFileToRead(const char* path, LinkAtEnd link, Accepted accepted) {
    const int flags =
        O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (link == LinkAtEnd::Refuse ? O_NOFOLLOW : 0);
    const int fd = open(path, flags);
    if (fd < 0) {
        return -1;
    }
    struct stat status;
    const bool kept = fstat(fd, &status) == 0 &&
                      (S_ISREG(status.st_mode) ||
                       (accepted == Accepted::RegularFileOrBlockDevice && S_ISBLK(status.st_mode)));
    if (!kept) {
        close(fd);
        return -1;
    }
    // The entry is no pipe: reads may wait for their bytes again.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

std::FILE* OpenStreamToRead(const char* path, Accepted accepted) {
    const int fd = OpenFileToRead(path, LinkAtEnd::Follow, accepted);
    if (fd < 0) {
        return nullptr;
    }
    std::FILE* stream = fdopen(fd, "rb");
    // When fdopen fails, no stream owns the descriptor, so it is closed here.
    if (stream == nullptr) {
        close(fd);
    }
    return stream;
}

int SeekStream(std::FILE* stream, std::int64_t offset, int origin) {
    return fseeko(stream, static_cast<off_t>(offset), origin);
}

std::int64_t TellStream(std::FILE* stream) {
    return static_cast<std::int64_t>(ftello(stream));
}

}  // namespace tarnwick::platform
