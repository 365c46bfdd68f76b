#include "bitstream/vellix_bitstream.h"

#include "bitstream/frame_scanner.h"
#include "bitstream/frame_search.h"

vellix_bitstream::vellix_bitstream(const char* path) {
    if (path != nullptr) {
        Open(path);
    }
}

bool vellix_bitstream::FindNextFrame(FileOffset offset, FileOffset& start, FileOffset& end,
                                     FrameType& type) {
    start = 0;
    end = 0;
    type = 0;
    if (!IsOpen()) {
        return false;
    }
    const FrameScan scan = ScanForFrame(*this, offset);
    searchStopped_ = scan.stopped;
    SetPosition(scan.end);
    if (scan.hasStart) {
        start = scan.start;
        type = kFoundFrameType;
    }
    if (scan.complete) {
        end = scan.end;
    }
    return scan.complete;
}
