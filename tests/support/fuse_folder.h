// A folder on a file system that makes no unnamed files: a FUSE view (bindfs) of a temporary
// folder. Linux refuses O_TMPFILE there (EOPNOTSUPP), as it does on other FUSE and network file
// systems, so code that prefers unnamed files must fall back to named ones in it.
#pragma once

#include <filesystem>
#include <string>

#include "tests/support/temp_files.h"

namespace tarnwick::test {

class FolderWithoutUnnamedFiles {
  public:
    FolderWithoutUnnamedFiles();
    ~FolderWithoutUnnamedFiles();
    FolderWithoutUnnamedFiles(const FolderWithoutUnnamedFiles&) = delete;
    FolderWithoutUnnamedFiles& operator=(const FolderWithoutUnnamedFiles&) = delete;

    // Empty when the folder is there; otherwise why not, for GTEST_SKIP.
    const std::string& unavailable() const { return unavailable_; }
    std::filesystem::path path() const { return mounted_; }
    // The folder that the view shows: the same files under another device and other inodes.
    std::filesystem::path shownFolder() const { return base_ / "real"; }
    std::filesystem::path operator/(std::string_view utf8Name) const;

  private:
    TempDir base_;  // holds the real folder and the mount point
    std::filesystem::path mounted_;
    std::string unavailable_;
};

}  // namespace tarnwick::test
