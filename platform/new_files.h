// New files, written the same way on POSIX systems and Windows: the one loop that writes all of
// a buffer, and a new file that takes its path only once it is complete.
//
// A new file never opens an existing entry or follows a link, and it replaces nothing: the path
// it is made for must be free when it takes it. Until then:
// - where the system makes files without a name (Linux), it has none, so nothing of it remains
//   however the process ends;
// - elsewhere it is made at its path at once, and removed again unless it is finished: by its
//   owner, or (POSIX systems) by a stop signal (SIGINT, SIGTERM or SIGHUP) that ends the process;
//   it is claimed while it is written (platform/store_claims.h), so that no other run takes it
//   for a file that a killed run left.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/file_errors.h"
#include "platform/file_reads.h"

namespace tarnwick::platform {

// Writes all size bytes at the file's position: 0, or the system's error. A write that takes
// nothing means a full disk.
SystemError WriteAll(NativeFile file, const void* bytes, std::size_t size);

// Forces the file's contents to the disk: 0, or the system's error.
SystemError SyncFile(NativeFile file);

class NewFileAtPath {
  public:
    // The file for path; null with the system's error when it cannot be made (the path's
    // "exists" error when something stands there and the file would be made at it).
    static std::unique_ptr<NewFileAtPath> Create(const std::string& path, SystemError& error);
    // Removes the file unless it was finished.
    ~NewFileAtPath();
    NewFileAtPath(const NewFileAtPath&) = delete;
    NewFileAtPath& operator=(const NewFileAtPath&) = delete;

    // The open file, for reads and copies of the system's own.
    NativeFile Native() const { return file_; }

    // Appends size bytes at the end of what was written.
    SystemError Write(const void* bytes, std::size_t size);
    // Overwrites bytes already written, at offset; the end where Write appends stays.
    SystemError WriteAt(std::uint64_t offset, const void* bytes, std::size_t size);
    // Cuts the file to size bytes; Write appends there next.
    SystemError TruncateTo(std::uint64_t size);
    // Forces the file to the disk, closes it and gives it its path, which nothing may hold (the
    // "exists" error then). On failure nothing of the file remains.
    SystemError Finish();

  private:
    NewFileAtPath(NativeFile file, std::string path, bool named);
    void Close();

    NativeFile file_;
    std::string path_;
    bool named_;  // made at its path, not linked there once finished
    bool finished_ = false;
};

}  // namespace tarnwick::platform
