// Claims on POSIX systems: an exclusive flock lock on the file. Where the file system keeps no
// locks of its own (FUSE ones), the kernel keeps them for the processes of this machine.
#include <errno.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/store_claims.h"

namespace tarnwick::platform {

// The regular file at path, locked; null when it is not there, is something else, or (only a
// file left over) another holds the lock.
std::unique_ptr<StoreClaim> StoreClaim::Open(const std::string& path, bool onlyLeftOver) {
    const int fd = OpenFileToRead(path.c_str(), LinkAtEnd::Refuse, Accepted::RegularFile);
    if (fd < 0) {
        return nullptr;
    }
    int locked = 0;
    do {
        locked = flock(fd, onlyLeftOver ? LOCK_EX | LOCK_NB : LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    struct stat status;
    if (locked != 0 || fstat(fd, &status) != 0) {
        close(fd);
        return nullptr;
    }
    return std::unique_ptr<StoreClaim>(
        new StoreClaim(fd, static_cast<std::uint64_t>(status.st_size)));
}

StoreClaim::~StoreClaim() {
    close(file_);
}

ReadAllAtFunction StoreClaim::Reader() const {
    return [fd = file_](std::uint64_t offset, char* bytes, std::size_t count) {
        return ReadAllAt(fd, offset, bytes, count);
    };
}

void ClaimWhileWritten(NativeFile file) {
    flock(file, LOCK_EX | LOCK_NB);  // the file is new: no one else holds it
}

}  // namespace tarnwick::platform
