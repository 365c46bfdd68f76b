// Entries and placements on POSIX systems. A placement that may replace exchanges the two names
// in one step where the file system can (renameat2 with RENAME_EXCHANGE), so that another program
// that puts a file at the name after the check loses nothing.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/file_places.h"
#include "platform/file_reads.h"
#include "platform/interrupt_cleanup.h"
#include "platform/new_files.h"
#include "platform/paths.h"
#include "platform/same_file.h"

namespace tarnwick::platform {
namespace {

using Outcome = PlaceResult::Outcome;

bool IsNameTooLongForFolder(const std::string& path) {
    const long longest = pathconf(FolderOf(path).c_str(), _PC_NAME_MAX);
    return longest > 0 && NameOf(path).size() > static_cast<std::size_t>(longest);
}

PlaceResult Placed() {
    return {Outcome::Placed, 0};
}

PlaceResult FromErrno(int number) {
    return number == EEXIST ? PlaceResult{Outcome::Taken, 0}
                            : PlaceResult{Outcome::Failed, static_cast<SystemError>(number)};
}

// Gives the file at `from` the name `to`, replacing what is there.
PlaceResult Replace(const std::string& from, const std::string& to) {
    return rename(from.c_str(), to.c_str()) == 0 ? Placed() : FromErrno(errno);
}

// Whether a failed link() says that the file system makes no hard links (FAT: EPERM; FUSE ones:
// ENOSYS, or EROFS though the file was just written), rather than why this one failed.
bool MakesNoLinks(int number) {
    return number == EPERM || number == ENOSYS || number == EOPNOTSUPP || number == EROFS;
}

// A rename that refuses an existing name. Where the file system cannot refuse by itself, a hard
// link, which refuses any existing name, takes the name instead; only where it makes no links
// either (FAT on a memory card) is the name looked up first, and a file that appears in the
// moment between could then be replaced.
PlaceResult RenameWithoutReplacing(const std::string& from, const std::string& to) {
#ifdef RENAME_NOREPLACE
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return Placed();
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return FromErrno(errno);
    }
#endif
    if (link(from.c_str(), to.c_str()) == 0) {
        unlink(from.c_str());
        return Placed();
    }
    if (!MakesNoLinks(errno)) {
        return FromErrno(errno);
    }
    if (LookUpEntry(to) != EntryKind::Missing) {
        return {Outcome::Taken, 0};
    }
    return Replace(from, to);
}

// Where the file system cannot exchange two names: the checked entry is moved aside to a hidden
// name and verified there, and only then does the new file take the name; any mismatch puts
// everything back. The move aside is one rename: a link and an unlink of the name would remove
// whatever took the name between the two, a user's file too. The hidden name is a fresh one.
PlaceResult MoveAsideThenRename(const std::string& from, const std::string& to,
                                const EntryState& checked) {
    const std::optional<std::string> aside = FreeHiddenNameBeside(to, HiddenFile::MovedAside);
    if (!aside) {
        return {Outcome::Taken, 0};
    }
    if (const PlaceResult moved = Replace(to, *aside); moved.outcome != Outcome::Placed) {
        return moved;
    }
    if (EntryStateAt(*aside) != checked) {
        RenameWithoutReplacing(*aside, to);
        return {Outcome::Taken, 0};
    }
    if (const PlaceResult placed = RenameWithoutReplacing(from, to);
        placed.outcome != Outcome::Placed) {
        RenameWithoutReplacing(*aside, to);
        return placed;
    }
    unlink(aside->c_str());
    return Placed();
}

// The new file and the checked entry exchange names in one step; what came out must be the
// entry that was checked, or they are exchanged back and nothing is replaced.
PlaceResult ExchangeWithChecked(const std::string& from, const std::string& to,
                                const EntryState& checked) {
#ifdef RENAME_EXCHANGE
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) == 0) {
        if (EntryStateAt(from) == checked) {
            unlink(from.c_str());
            return Placed();
        }
        renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE);
        return {Outcome::Taken, 0};
    }
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
        return FromErrno(errno);
    }
#endif
    return MoveAsideThenRename(from, to, checked);
}

}  // namespace

EntryKind LookUpEntry(const std::string& path) {
    struct stat status;
    if (lstat(path.c_str(), &status) != 0) {
        return errno == ENAMETOOLONG || IsNameTooLongForFolder(path) ? EntryKind::NameTooLong
                                                                     : EntryKind::Missing;
    }
    if (S_ISREG(status.st_mode)) {
        return EntryKind::File;
    }
    if (S_ISLNK(status.st_mode)) {
        return EntryKind::Link;
    }
    if (S_ISDIR(status.st_mode)) {
        return EntryKind::Folder;
    }
    if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode)) {
        return EntryKind::Device;
    }
    return EntryKind::PipeOrSocket;
}

SystemError AppendAndSync(const std::string& path, const char* bytes, std::size_t size) {
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return static_cast<SystemError>(errno);
    }
    SystemError error = WriteAll(fd, bytes, size);
    if (error == 0) {
        error = SyncFile(fd);
    }
    if (close(fd) != 0 && error == 0) {
        error = static_cast<SystemError>(errno);
    }
    return error;
}

void RemoveFile(const std::string& path) {
    unlink(path.c_str());
}

bool TestRegularFile(const std::string& path,
                     const std::function<bool(const ReadAllAtFunction&)>& test) {
    // A pipe that took the file's place since it was looked at opens at once, and is then
    // refused like any other entry that is no regular file.
    const int fd = OpenFileToRead(path.c_str(), LinkAtEnd::Refuse, Accepted::RegularFile);
    if (fd < 0) {
        return false;
    }
    const bool passed = test([fd](std::uint64_t offset, char* bytes, std::size_t size) {
        return ReadAllAt(fd, offset, bytes, size);
    });
    close(fd);
    return passed;
}

PlaceResult PlaceFile(const std::string& from, const std::string& to, const EntryCheck& check) {
    // A stop signal waits until the steps are done: stopped between two of them, the path would
    // hold neither file, or one of them would stay under its hidden name.
    const SignalBlock block;
    if (check) {
        // What stands at `to` must still be what was judged when it is replaced.
        const std::optional<EntryState> before = EntryStateAt(to);
        if (!check(to)) {
            return {Outcome::Refused, 0};
        }
        const std::optional<EntryState> checked = EntryStateAt(to);
        if (checked != before) {
            return {Outcome::Taken, 0};  // another entry took the name while it was judged
        }
        return checked ? ExchangeWithChecked(from, to, *checked) : RenameWithoutReplacing(from, to);
    }
    // Nothing of that name can be replaced.
    return RenameWithoutReplacing(from, to);
}

void RemoveIfStopped(const std::string& path) {
    InterruptCleanup::Register(path);
}

void KeepIfStopped(const std::string& path) {
    InterruptCleanup::Unregister(path);
}

}  // namespace tarnwick::platform
