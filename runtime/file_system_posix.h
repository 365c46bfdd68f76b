// What the two POSIX file units share: the file opened to read, whose descriptor the kernel may
// copy from.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/file_system.h"

namespace tarnwick::runtime {

// A file opened to read. A new file may have the kernel copy from its descriptor.
class PosixSourceFile : public SourceFile {
  public:
    explicit PosixSourceFile(int fd) : fd_(fd) {}
    ~PosixSourceFile() override;

    // A read that fails, or finds the file ending early, is readErr whatever the reason: the
    // caller leaves the sample out.
    OSErr ReadAt(std::uint64_t offset, char* bytes, std::size_t size) override;

    int Descriptor() const { return fd_; }

  private:
    int fd_;
};

}  // namespace tarnwick::runtime
