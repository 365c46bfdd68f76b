// Files on POSIX systems. A new file is unnamed (Linux's O_TMPFILE) until it is complete and on
// the disk, then linked into place; a file system that makes no unnamed files gets a hidden
// named one instead, removed by a signal handler should the user stop the process before it is
// in place.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "runtime/errors.h"
#include "runtime/file_system.h"
#include "runtime/interrupt_cleanup.h"

namespace tarnwick::runtime {
namespace {

OSErr ErrorFromErrno(int number) {
    switch (number) {
        case EEXIST:
            return dupFNErr;
        case ENOENT:
        case ENOTDIR:
            return dirNFErr;
        case EACCES:
        case EPERM:
        case EROFS:
            return permErr;
        case EISDIR:
            return notAFileErr;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return dskFulErr;
        case ENOMEM:
            return memFullErr;
        default:
            return ioErr;
    }
}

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

// A rename that refuses an existing name, for file systems without hard links (FAT on a memory
// card, many FUSE ones). Where the file system cannot refuse by itself, the name is looked up
// first: only a file that appears in the moment between could then be replaced.
OSErr RenameWithoutReplacing(const std::string& from, const std::string& to) {
#ifdef RENAME_NOREPLACE
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return noErr;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return ErrorFromErrno(errno);
    }
#endif
    if (LookUpEntry(to) != EntryKind::Missing) {
        return dupFNErr;
    }
    return rename(from.c_str(), to.c_str()) == 0 ? noErr : ErrorFromErrno(errno);
}

// Gives the file at `from` the name `to`, as NewFile::Place describes.
OSErr Rename(const std::string& from, const std::string& to, bool replace) {
    if (replace) {
        return rename(from.c_str(), to.c_str()) == 0 ? noErr : ErrorFromErrno(errno);
    }
    // link() refuses an existing name, so nothing of that name can be replaced. A file system
    // that makes no hard links says so in several ways (FAT: EPERM; FUSE ones: ENOSYS, or EROFS,
    // though the file at `from` was just written).
    if (link(from.c_str(), to.c_str()) != 0) {
        if (errno == EPERM || errno == ENOSYS || errno == EOPNOTSUPP || errno == EROFS) {
            return RenameWithoutReplacing(from, to);
        }
        return ErrorFromErrno(errno);
    }
    unlink(from.c_str());
    return noErr;
}

// A file with a hidden name beside its path, removed unless it is placed.
class HiddenNewFile : public NewFile {
  public:
    HiddenNewFile(int fd, std::string hiddenPath, std::string path)
        : fd_(fd), hiddenPath_(std::move(hiddenPath)), path_(std::move(path)) {}
    ~HiddenNewFile() override {
        if (fd_ >= 0) {
            close(fd_);
        }
        if (!placed_) {
            unlink(hiddenPath_.c_str());
        }
        InterruptCleanup::Unregister(hiddenPath_);
    }

    OSErr Write(const char* bytes, std::size_t size) override { return WriteAll(fd_, bytes, size); }

    OSErr Place(bool replace) override {
        OSErr error = SyncAndClose(fd_);
        fd_ = -1;
        if (error == noErr) {
            error = Rename(hiddenPath_, path_, replace);
        }
        placed_ = error == noErr;
        return error;
    }

  private:
    int fd_;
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

#ifdef O_TMPFILE

// A file without a name until it is placed: the kernel frees it with its last descriptor, so a
// process that ends in any way before leaves nothing.
class UnnamedNewFile : public NewFile {
  public:
    UnnamedNewFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    ~UnnamedNewFile() override {
        if (fd_ >= 0) {
            close(fd_);
        }
    }

    OSErr Write(const char* bytes, std::size_t size) override { return WriteAll(fd_, bytes, size); }

    OSErr Place(bool replace) override {
        if (fsync(fd_) != 0) {
            return ErrorFromErrno(errno);
        }
        OSErr error = LinkAs(path_);
        if (error == dupFNErr && replace) {
            error = ReplaceThroughHiddenName();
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
    OSErr ReplaceThroughHiddenName() {
        OSErr error = dupFNErr;
        for (int attempt = 0; attempt < 100 && error == dupFNErr; ++attempt) {
            const std::string hiddenPath = HiddenNameBeside(path_);
            {
                SignalBlock block;  // no signal comes between linking and registering
                error = LinkAs(hiddenPath);
                if (error != noErr) {
                    continue;
                }
                InterruptCleanup::Register(hiddenPath);
            }
            error = Rename(hiddenPath, path_, true);
            if (error != noErr) {
                unlink(hiddenPath.c_str());
            }
            InterruptCleanup::Unregister(hiddenPath);
        }
        return error;
    }

    int fd_;
    std::string path_;
};

// The folder of path as open() takes it.
std::string FolderOf(const std::string& path) {
    const std::size_t separator = path.find_last_of('/');
    if (separator == std::string::npos) {
        return ".";
    }
    return separator == 0 ? "/" : path.substr(0, separator);
}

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

std::optional<std::string> FullPath(const std::string& path) {
    namespace fs = std::filesystem;
    const fs::path given(path);
    const fs::path name = given.filename();
    if (name.empty() || name == "." || name == "..") {
        return std::nullopt;
    }
    std::error_code error;
    const fs::path folder = fs::absolute(given, error).parent_path();
    // A folder that does not exist yet has nothing for the kernel to resolve: its missing parts
    // are taken as text.
    const fs::path resolved = error ? fs::path() : fs::weakly_canonical(folder, error);
    if (error || resolved.empty()) {
        return std::nullopt;
    }
    return (resolved / name).string();
}

EntryKind LookUpEntry(const std::string& path) {
    struct stat status;
    if (lstat(path.c_str(), &status) != 0) {
        return EntryKind::Missing;
    }
    if (S_ISLNK(status.st_mode)) {
        return EntryKind::Link;
    }
    if (S_ISDIR(status.st_mode)) {
        return EntryKind::Folder;
    }
    return S_ISREG(status.st_mode) ? EntryKind::File : EntryKind::Other;
}

std::unique_ptr<NewFile> CreateFileBeside(const std::string& path, OSErr& error) {
    std::unique_ptr<NewFile> file = CreateUnnamedFile(path, error);
    if (file || error != noErr) {
        return file;
    }
    return CreateHiddenFile(path, error);
}

}  // namespace tarnwick::runtime
