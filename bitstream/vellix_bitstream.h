// The repair job's one way into the damaged movie: the source reader (source_reader.h) with the
// frame scanner (frame_scanner.h) on top, under the names the repair job calls.
// It opens the file read-only, positions in it with 64-bit offsets and finds the complete Vellix
// frames that still lie in it, going on past bytes that could not be read.
#pragma once

#include <cstdint>

#include "bitstream/source_reader.h"

// 0 = no frame; 1 and 3 = key frames; 2 = difference frame.
using FrameType = std::int32_t;

class vellix_bitstream : public SourceReader {
  public:
    // Opens path for reading when it is not null; IsOpen() tells whether that worked.
    explicit vellix_bitstream(const char* path = nullptr);

    // Finds the next complete frame at or after offset: its start word may lie at any byte
    // offset, its words follow on 4-byte steps from it (frame_search.h says which frame wins
    // where start words compete). On success the position is the frame's end. start, end and
    // type are 0 before the search begins. A frame is made only of bytes that could be read:
    // where the file would not give up some bytes, a frame around them is dropped and the search
    // starts afresh at the first byte after them.
    bool FindNextFrame(FileOffset offset, FileOffset& start, FileOffset& end, FrameType& type);
    // Whether the last search ended because the stop check asked it to (SetStopCheck), not at
    // the end of the file.
    bool SearchStopped() const { return searchStopped_; }

  private:
    bool searchStopped_ = false;
};
