// The record of the bytes the read policy gave up: disjoint runs, each from its begin to its end,
// never touching one another, and how many bytes they hold in all.
// Nothing is recorded past the file's length.
#pragma once

#include <map>

#include "bitstream/source_reader.h"

class UnreadableMap {
  public:
    explicit UnreadableMap(FileOffset size) : size_(size) {}

    // Records [begin, end) as unreadable, counting the bytes not counted before. Returns whether
    // unreadable bytes ended right at begin.
    bool Add(FileOffset begin, FileOffset end);

    // The end of the run that holds position, or position when it is readable.
    FileOffset RunEnd(FileOffset position) const;
    // The begin of the first run after position, a readable one, or the end of the file.
    FileOffset NextRun(FileOffset position) const;
    // The begin of the run that holds position; only for a position in a run.
    FileOffset RunBegin(FileOffset position) const;
    // The end of the last run that begins before position, at most position; 0 when there is
    // none.
    FileOffset EndBefore(FileOffset position) const;

    // The bytes recorded, each counted once, and the offset of the first of them (0 when none).
    FileOffset Bytes() const { return bytes_; }
    FileOffset First() const { return runs_.empty() ? 0 : runs_.begin()->first; }

  private:
    FileOffset size_;
    // Begin to end.
    std::map<FileOffset, FileOffset> runs_;
    FileOffset bytes_ = 0;
};
