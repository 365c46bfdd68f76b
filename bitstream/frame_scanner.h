// The frame scanner: finds the next complete Vellix frame in the source file, block after block of
// the source reader, with the in-memory frame search (frame_search.h).
// A frame may start at any byte offset. The scanner keeps no position of its own and no frame
// data, and builds a frame only of bytes that could be read.
#pragma once

#include "bitstream/source_reader.h"

// What one scan found. A frame is complete when its end signature was found; end is then just
// past it. Otherwise the scan ran into the end of the file, and end is where it stopped: the end
// of the file, or of bytes given up at its end. hasStart tells whether start holds the offset of
// the first start word seen since the scan last started afresh.
struct FrameScan {
    bool complete = false;
    bool stopped = false;  // the source's stop check ended the scan
    bool hasStart = false;
    FileOffset start = 0;
    FileOffset end = 0;
};

// Scans source from offset for the complete frame that ends first. Where the source gave bytes up,
// a frame around them is dropped and the scan starts afresh at the first byte after them.
FrameScan ScanForFrame(SourceReader& source, FileOffset offset);
