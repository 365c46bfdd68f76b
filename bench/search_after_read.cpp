// The signature finders as a run uses them: on each 1 MiB block just after it was read from the
// file (from the page cache when the file is warm), where the block is no longer all in the
// processor's nearest caches. The finders take turns block by block, so that each sees the same
// conditions of a shared machine. Prints each finder's speed.
//
//   search_after_read FILE
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "bitstream/frame_search.h"

namespace {

constexpr std::size_t kBlockBytes = 1 << 20;

struct TimedFinder {
    const char* name;
    SignatureFinder find;
    double seconds = 0;
    std::size_t bytes = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: search_after_read FILE\n");
        return 2;
    }
    const int fd = open(argv[1], O_RDONLY);
    if (fd < 0) {
        std::perror(argv[1]);
        return 1;
    }
    std::vector<TimedFinder> finders;
    for (const NamedSignatureFinder& finder : RunnableSignatureFinders()) {
        finders.push_back({finder.name, finder.find});
    }
    std::vector<unsigned char> block(kBlockBytes);
    for (off_t offset = 0, turn = 0;; offset += kBlockBytes, ++turn) {
        const ssize_t got = pread(fd, block.data(), block.size(), offset);
        if (got < 4) {
            break;
        }
        TimedFinder& finder = finders[static_cast<std::size_t>(turn) % finders.size()];
        const std::size_t offsets = static_cast<std::size_t>(got) - 3;
        const auto started = std::chrono::steady_clock::now();
        for (std::size_t at = 0; at < offsets; ++at) {
            at += finder.find(block.data() + at, offsets - at);
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
        finder.seconds += took.count();
        finder.bytes += static_cast<std::size_t>(got);
    }
    close(fd);
    for (const TimedFinder& finder : finders) {
        std::printf("%-8s %5.1f GB/s\n", finder.name, finder.bytes / finder.seconds / 1e9);
    }
    return 0;
}
