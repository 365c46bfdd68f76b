// New files on POSIX systems, written and then placed at their path.
// A new file is unnamed (Linux's O_TMPFILE) until it is complete and on the disk, then linked into
// place. A file system that makes no unnamed files gets a hidden named one instead, removed by a
// signal handler should the user stop the process before it is in place. A file made in place
// (for the documented stand-in) is written under its path from the start.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "platform/interrupt_cleanup.h"
#include "platform/paths.h"
#include "runtime/errors.h"
#include "runtime/file_system.h"
#include "runtime/file_system_posix.h"

namespace tarnwick::runtime {
namespace {

using platform::FolderOf;
using platform::InterruptCleanup;
using platform::SignalBlock;

OSErr WriteAll(int fd, const char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t written = write(fd, bytes, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return written == 0 ? dskFulErr : ErrorFromErrno(errno);
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return noErr;
}

OSErr WriteAllAt(int fd, std::uint64_t offset, const char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t written = pwrite(fd, bytes, size, static_cast<off_t>(offset));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return written == 0 ? dskFulErr : ErrorFromErrno(errno);
        }
        bytes += written;
        offset += static_cast<std::uint64_t>(written);
        size -= static_cast<std::size_t>(written);
    }
    return noErr;
}

// What both kinds of new file do through their descriptor until they are placed.
class DescriptorNewFile : public NewFile {
  public:
    explicit DescriptorNewFile(int fd) : fd_(fd) {}
    ~DescriptorNewFile() override {
        if (fd_ >= 0) {
            close(fd_);
        }
    }

    OSErr Write(const char* bytes, std::size_t size) override { return WriteAll(fd_, bytes, size); }

    OSErr WriteAt(std::uint64_t offset, const char* bytes, std::size_t size) override {
        return WriteAllAt(fd_, offset, bytes, size);
    }

    OSErr TruncateTo(std::uint64_t size) override {
        if (ftruncate(fd_, static_cast<off_t>(size)) != 0 ||
            lseek(fd_, static_cast<off_t>(size), SEEK_SET) < 0) {
            return ErrorFromErrno(errno);
        }
        return noErr;
    }

  protected:
    int fd_;
};

// Forces the file to the disk and closes it; the first error.
OSErr SyncAndClose(int fd) {
    const bool synced = fsync(fd) == 0;
    const int syncError = errno;
    const bool closed = close(fd) == 0;
    const int closeError = errno;
    if (!synced) {
        return ErrorFromErrno(syncError);
    }
    return closed ? noErr : ErrorFromErrno(closeError);
}

// Gives the file at `from` the name `to`, as NewFile::Place describes.
OSErr Rename(const std::string& from, const std::string& to, const ReplaceCheck& mayReplace) {
    return PlaceAt(from, to, mayReplace,
                   [](unsigned long number) { return ErrorFromErrno(static_cast<int>(number)); });
}

// A file with a hidden name beside its path, removed unless it is placed.
class HiddenNewFile : public DescriptorNewFile {
  public:
    HiddenNewFile(int fd, std::string hiddenPath, std::string path)
        : DescriptorNewFile(fd), hiddenPath_(std::move(hiddenPath)), path_(std::move(path)) {}
    ~HiddenNewFile() override {
        if (!placed_) {
            unlink(hiddenPath_.c_str());
        }
        InterruptCleanup::Unregister(hiddenPath_);
    }

    OSErr Place(const ReplaceCheck& mayReplace) override {
        OSErr error = SyncAndClose(fd_);
        fd_ = -1;
        if (error == noErr) {
            error = Rename(hiddenPath_, path_, mayReplace);
        }
        placed_ = error == noErr;
        return error;
    }

  private:
    std::string hiddenPath_;
    std::string path_;
    bool placed_ = false;
};

std::unique_ptr<NewFile> CreateHiddenFile(const std::string& path, OSErr& error) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string hiddenPath = HiddenNameBeside(path);
        // No signal comes between making the file and registering it.
        SignalBlock block;
        const int fd =
            open(hiddenPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            InterruptCleanup::Register(hiddenPath);
            error = noErr;
            return std::make_unique<HiddenNewFile>(fd, hiddenPath, path);
        }
        error = ErrorFromErrno(errno);
        if (error != dupFNErr) {
            return nullptr;
        }
    }
    return nullptr;
}

// A file written under its own path: placing it only forces it to the disk, and whatever was
// written stays, placed or not.
class InPlaceNewFile : public DescriptorNewFile {
  public:
    using DescriptorNewFile::DescriptorNewFile;

    OSErr Place(const ReplaceCheck&) override {
        const OSErr error = SyncAndClose(fd_);
        fd_ = -1;
        return error;
    }
};

#ifdef O_TMPFILE

// A file without a name until it is placed: the kernel frees it with its last descriptor, so a
// process that ends in any way before leaves nothing.
class UnnamedNewFile : public DescriptorNewFile {
  public:
    UnnamedNewFile(int fd, std::string path) : DescriptorNewFile(fd), path_(std::move(path)) {}

    OSErr Place(const ReplaceCheck& mayReplace) override {
        if (fsync(fd_) != 0) {
            return ErrorFromErrno(errno);
        }
        OSErr error = LinkAs(path_);
        if (error == dupFNErr && mayReplace) {
            error = ReplaceThroughHiddenName(mayReplace);
        }
        close(fd_);  // the contents are on the disk already: closing cannot lose them now
        fd_ = -1;
        return error;
    }

    // Whether /proc gives the name through which an unprivileged process links an unnamed file.
    static bool CanBeLinked(int fd) {
        struct stat status;
        return stat(ProcName(fd).c_str(), &status) == 0;
    }

  private:
    static std::string ProcName(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

    // Gives the file a name that must be free (dupFNErr when it is taken).
    OSErr LinkAs(const std::string& name) {
        const int linked =
            linkat(AT_FDCWD, ProcName(fd_).c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
        return linked == 0 ? noErr : ErrorFromErrno(errno);
    }

    // No link can replace an entry, so the file takes a hidden name first and is renamed over
    // the path from there. Only the moment between the two leaves a name that SIGKILL would
    // keep.
    OSErr ReplaceThroughHiddenName(const ReplaceCheck& mayReplace) {
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string hiddenPath = HiddenNameBeside(path_);
            {
                SignalBlock block;  // no signal comes between linking and registering
                const OSErr linked = LinkAs(hiddenPath);
                if (linked == dupFNErr) {
                    continue;  // that hidden name is taken: another one
                }
                if (linked != noErr) {
                    return linked;
                }
                InterruptCleanup::Register(hiddenPath);
            }
            const OSErr error = Rename(hiddenPath, path_, mayReplace);
            if (error != noErr) {
                unlink(hiddenPath.c_str());
            }
            InterruptCleanup::Unregister(hiddenPath);
            return error;
        }
        return dupFNErr;
    }

    std::string path_;
};

// An unnamed file in the folder of path; null with noErr when the file system makes none (or
// the file could not be linked later), so that a named one is made instead.
std::unique_ptr<NewFile> CreateUnnamedFile(const std::string& path, OSErr& error) {
    error = noErr;
    const int fd = open(FolderOf(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) {
        // Refusals that mean "no unnamed files here" (old kernels answer EISDIR or EINVAL);
        // any other error is the folder's own and is reported.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            error = ErrorFromErrno(errno);
        }
        return nullptr;
    }
    if (!UnnamedNewFile::CanBeLinked(fd)) {
        close(fd);
        return nullptr;
    }
    return std::make_unique<UnnamedNewFile>(fd, path);
}

#else

std::unique_ptr<NewFile> CreateUnnamedFile(const std::string&, OSErr& error) {
    error = noErr;
    return nullptr;
}

#endif

}  // namespace

std::optional<std::uint64_t> FreeSpaceBeside(const std::string& path) {
    struct statvfs volume;
    if (statvfs(FolderOf(path).c_str(), &volume) != 0) {
        return std::nullopt;
    }
    return std::uint64_t{volume.f_bavail} * volume.f_frsize;
}

std::unique_ptr<NewFile> CreateFileBeside(const std::string& path, OSErr& error) {
    std::unique_ptr<NewFile> file = CreateUnnamedFile(path, error);
    if (file || error != noErr) {
        return file;
    }
    return CreateHiddenFile(path, error);
}

std::unique_ptr<NewFile> CreateFileInPlace(const std::string& path, OSErr& error) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = ErrorFromErrno(errno);
        return nullptr;
    }
    error = noErr;
    return std::make_unique<InPlaceNewFile>(fd);
}

}  // namespace tarnwick::runtime
