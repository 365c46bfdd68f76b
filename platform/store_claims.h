// Claims on the hidden files that runs store movies in. A run holds a claim on its hidden file
// from the moment the file has a name until the movie has taken its path or the file is gone; a
// hidden file beside the movie's path that no run holds was left by a run that is gone (killed,
// or the machine lost power). On POSIX systems a claim is a lock on the file (flock), which goes
// with the process however it ends; on Windows it is an open handle, which does too.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/file_reads.h"

namespace tarnwick::platform {

class StoreClaim {
  public:
    // Claims the regular file at path (never through a link at its end) for this run; null when
    // no such file is there.
    static std::unique_ptr<StoreClaim> Hold(const std::string& path) { return Open(path, false); }
    // Claims it only when no run holds it; null when one does, or no such file is there. While
    // this claim lives the file may be removed by its name (RemoveFile), and no run claims it.
    static std::unique_ptr<StoreClaim> TakeLeftOver(const std::string& path) {
        return Open(path, true);
    }
    ~StoreClaim();
    StoreClaim(const StoreClaim&) = delete;
    StoreClaim& operator=(const StoreClaim&) = delete;

    std::uint64_t Size() const { return size_; }
    // Reads the claimed file, whatever its name is by then.
    ReadAllAtFunction Reader() const;

  private:
    StoreClaim(NativeFile file, std::uint64_t size) : file_(file), size_(size) {}
    static std::unique_ptr<StoreClaim> Open(const std::string& path, bool onlyLeftOver);

    NativeFile file_;
    std::uint64_t size_;
};

// A named file that is being written is claimed through the descriptor that writes it (POSIX
// systems): it takes the lock that StoreClaim::Hold takes.
void ClaimWhileWritten(NativeFile file);

}  // namespace tarnwick::platform
