// A source reader over a medium that fails where a test says: reads that touch a bad byte range
// stop short before its first byte and fail, as a disk does at a bad sector; a range may fail for
// good or only for its first few reads. Every read the scan makes is counted.
#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "bitstream/vellix_bitstream.h"

struct BadRange {
    FileOffset begin;
    FileOffset end;
    // How many reads that touch the range fail before it reads well; kForGood never does.
    int failures = kForGood;

    static constexpr int kForGood = -1;
};

class FailingMedium : public vellix_bitstream {
  public:
    FailingMedium(const char* path, std::vector<BadRange> bad)
        : vellix_bitstream(path), bad_(std::move(bad)) {}

    std::size_t Reads() const { return reads_; }
    // The ranges that fail from now on, in place of those before: a card that fails what it gave
    // well a moment ago.
    void FailFromNow(std::vector<BadRange> bad) { bad_ = std::move(bad); }

  protected:
    std::size_t ReadAt(FileOffset position, unsigned char* buffer, std::size_t count,
                       bool& failed) override {
        ++reads_;
        FileOffset firstBad = position + count;
        for (BadRange& range : bad_) {
            if (range.failures != 0 && range.begin < position + count && position < range.end) {
                firstBad = std::min(firstBad, std::max(range.begin, position));
                if (range.failures > 0) {
                    --range.failures;
                }
            }
        }
        const auto readable = static_cast<std::size_t>(firstBad - position);
        const std::size_t got = vellix_bitstream::ReadAt(position, buffer, readable, failed);
        failed = failed || (readable < count && got == readable);
        return got;
    }

  private:
    std::vector<BadRange> bad_;
    std::size_t reads_ = 0;
};
