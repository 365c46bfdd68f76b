// New files on POSIX systems. Where the kernel makes unnamed files (Linux's O_TMPFILE) and /proc
// lets an unprivileged process link one, the file is linked at its path once it is on the disk;
// elsewhere it is made at its path and registered with the stop signals' cleanup.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>

#include "platform/interrupt_cleanup.h"
#include "platform/new_files.h"
#include "platform/paths.h"
#include "platform/store_claims.h"

namespace tarnwick::platform {
namespace {

SystemError WriteAllAt(int fd, std::uint64_t offset, const char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t written = pwrite(fd, bytes, size, static_cast<off_t>(offset));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return written == 0 ? ENOSPC : static_cast<SystemError>(errno);
        }
        bytes += written;
        offset += static_cast<std::uint64_t>(written);
        size -= static_cast<std::size_t>(written);
    }
    return 0;
}

#ifdef O_TMPFILE

std::string ProcName(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

// An unnamed file in the folder of path: -1 with error 0 when the file system makes none (or it
// could not be linked later), so that a named one is made instead.
int CreateUnnamed(const std::string& path, SystemError& error) {
    error = 0;
    const int fd = open(FolderOf(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) {
        // Refusals that mean "no unnamed files here" (old kernels answer EISDIR or EINVAL);
        // any other error is the folder's own and is reported.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            error = static_cast<SystemError>(errno);
        }
        return -1;
    }
    struct stat status;
    if (stat(ProcName(fd).c_str(), &status) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

SystemError LinkUnnamed(int fd, const std::string& path) {
    const int linked =
        linkat(AT_FDCWD, ProcName(fd).c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW);
    return linked == 0 ? 0 : static_cast<SystemError>(errno);
}

#else

int CreateUnnamed(const std::string&, SystemError& error) {
    error = 0;
    return -1;
}

SystemError LinkUnnamed(int, const std::string&) {
    return ENOSYS;
}

#endif

}  // namespace

SystemError WriteAll(NativeFile fd, const void* bytes, std::size_t size) {
    const char* at = static_cast<const char*>(bytes);
    while (size > 0) {
        const ssize_t written = write(fd, at, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return written == 0 ? ENOSPC : static_cast<SystemError>(errno);
        }
        at += written;
        size -= static_cast<std::size_t>(written);
    }
    return 0;
}

SystemError SyncFile(NativeFile fd) {
    return fsync(fd) == 0 ? 0 : static_cast<SystemError>(errno);
}

std::unique_ptr<NewFileAtPath> NewFileAtPath::Create(const std::string& path, SystemError& error) {
    if (const int fd = CreateUnnamed(path, error); fd >= 0 || error != 0) {
        return fd >= 0 ? std::unique_ptr<NewFileAtPath>(new NewFileAtPath(fd, path, false))
                       : nullptr;
    }
    // No signal comes between making the file and registering it.
    SignalBlock block;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = static_cast<SystemError>(errno);
        return nullptr;
    }
    InterruptCleanup::Register(path);
    ClaimWhileWritten(fd);
    return std::unique_ptr<NewFileAtPath>(new NewFileAtPath(fd, path, true));
}

NewFileAtPath::NewFileAtPath(NativeFile file, std::string path, bool named)
    : file_(file), path_(std::move(path)), named_(named) {}

NewFileAtPath::~NewFileAtPath() {
    Close();
    if (named_) {
        if (!finished_) {
            unlink(path_.c_str());
        }
        InterruptCleanup::Unregister(path_);
    }
}

void NewFileAtPath::Close() {
    if (file_ >= 0) {
        close(file_);
        file_ = -1;
    }
}

SystemError NewFileAtPath::Write(const void* bytes, std::size_t size) {
    return WriteAll(file_, bytes, size);
}

SystemError NewFileAtPath::WriteAt(std::uint64_t offset, const void* bytes, std::size_t size) {
    return WriteAllAt(file_, offset, static_cast<const char*>(bytes), size);
}

SystemError NewFileAtPath::TruncateTo(std::uint64_t size) {
    if (ftruncate(file_, static_cast<off_t>(size)) != 0 ||
        lseek(file_, static_cast<off_t>(size), SEEK_SET) < 0) {
        return static_cast<SystemError>(errno);
    }
    return 0;
}

SystemError NewFileAtPath::Finish() {
    SystemError error = SyncFile(file_);
    if (error == 0 && !named_) {
        error = LinkUnnamed(file_, path_);
    }
    // The contents are on the disk already: a failed close loses nothing of an unnamed file, but
    // says of a named one that its last writes may be lost.
    const bool closed = close(file_) == 0;
    const int closeError = errno;
    file_ = -1;
    if (error == 0 && named_ && !closed) {
        error = static_cast<SystemError>(closeError);
    }
    finished_ = error == 0;
    return error;
}

}  // namespace tarnwick::platform
