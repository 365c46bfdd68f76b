#include "bitstream/frame_scanner.h"

#include <algorithm>
#include <cstddef>

#include "bitstream/frame_header.h"
#include "bitstream/frame_search.h"

// The search asks for at most a header block past a start word near a block's end.
static_assert(kHeaderBlockSize <= kBlockCarry);

FrameScan ScanForFrame(SourceReader& source, FileOffset offset) {
    FrameScan scan;
    FrameSearch search(HeaderGivesFrameSize);
    FileOffset origin = offset;  // the offset of the first byte fed to the search
    FileOffset next = offset;    // the offset of the next byte to examine
    std::size_t wanted = 1;      // more where the search stopped short of the block's end
    for (;;) {
        // A stretch without frames may be gigabytes long: a stop request is heard every block.
        if (source.StopRequested()) {
            scan.stopped = true;
            break;
        }
        std::size_t count = 0;
        bool last = false;
        const unsigned char* data = source.BytesAt(next, wanted, count, last);
        if (data == nullptr) {
            const FileOffset gapEnd = source.UnreadableEndAt(next);
            if (gapEnd == next) {
                break;  // the end of the file
            }
            // No player could read a frame made of these bytes either: start afresh after them.
            next = gapEnd;
            origin = next;
            search = FrameSearch(HeaderGivesFrameSize);
            wanted = 1;
            continue;
        }
        const std::size_t examined = search.Feed(data, count, last);
        next += examined;
        if (search.IsComplete()) {
            scan.complete = true;
            scan.hasStart = true;
            scan.start = origin + search.Start();
            scan.end = next;
            return scan;
        }
        wanted = examined < count ? count - examined + 1 : 1;
    }
    scan.end = std::max(source.SettledEnd(), next);
    if (search.HasStart()) {
        scan.hasStart = true;
        scan.start = origin + search.Start();
    }
    return scan;
}
