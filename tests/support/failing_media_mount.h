// A failing medium for one test: failing_media.py mounted over a folder, serving the files of a
// backing folder and answering EIO to reads that touch chosen byte ranges, as a failing card does.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tarnwick::test {

struct FailingRange {
    std::string name;  // of a file in the backing folder
    std::uint64_t begin;
    std::uint64_t end;  // excluded
    // How many reads of the range fail before it reads well; -1 for good.
    int failures = -1;
};

// How the medium behaves beyond its failing ranges.
struct FailingMediaBehaviour {
    double delaySeconds = 0;      // how long each failed read takes
    std::uint64_t blockSize = 0;  // the block size stat and statfs report; 0 for the backing's
    std::string endingName;       // a file whose reads give the end of the file from endsAt on
    std::uint64_t endsAt = 0;
    // The times stat reports, rounded down to a multiple of so many nanoseconds; they come back
    // through floating point seconds, so even 1 leaves them a few tens of nanoseconds off.
    std::int64_t timeStepNanoseconds = 1;
};

class FailingMediaMount {
  public:
    // What this machine lacks for a mount (/dev/fuse, fusermount3, Debian's python3 with fusepy,
    // root), or empty when nothing is missing.
    static std::string MissingPart();

    // Mounts the file system at mountpoint and waits until it is there; log, when given, names a
    // file that gets one line per read of a file with failing ranges ("ok"/"EIO", offset, length).
    FailingMediaMount(const std::filesystem::path& backing, const std::filesystem::path& mountpoint,
                      const std::vector<FailingRange>& ranges,
                      const std::filesystem::path& log = {},
                      const FailingMediaBehaviour& behaviour = {});
    // Unmounts and waits for the file system to end.
    ~FailingMediaMount();

    FailingMediaMount(const FailingMediaMount&) = delete;
    FailingMediaMount& operator=(const FailingMediaMount&) = delete;

    bool Mounted() const { return mounted_; }

  private:
    std::filesystem::path mountpoint_;
    pid_t server_ = -1;
    bool mounted_ = false;
};

}  // namespace tarnwick::test
