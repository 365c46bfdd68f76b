#include "bitstream/frame_scanner.h"

#include <algorithm>
#include <cstddef>

#include "bitstream/frame_search.h"

namespace {

constexpr FileOffset kWordSize = 4;

}  // namespace

FrameScan ScanForFrame(SourceReader& source, FileOffset offset) {
    FrameScan scan;
    FrameSearch search;
    FileOffset origin = offset;  // the offset of the first word fed to the search
    FileOffset next = offset;    // the offset of the next word to examine
    for (;;) {
        std::size_t words = 0;
        const unsigned char* data = source.WordsAt(next, words);
        if (data == nullptr) {
            const FileOffset gapEnd = source.UnreadableEndAt(next);
            if (gapEnd == next) {
                break;  // the end of the file: fewer than 4 bytes left
            }
            // No player could read a frame made of these bytes either: start afresh after them,
            // on the same word grid.
            next += (gapEnd - next + kWordSize - 1) / kWordSize * kWordSize;
            origin = next;
            search = FrameSearch();
            continue;
        }
        next += search.Feed(data, words) * kWordSize;
        if (search.IsComplete()) {
            scan.complete = true;
            scan.hasStart = true;
            scan.start = origin + search.StartWord() * kWordSize;
            scan.end = next;
            return scan;
        }
    }
    scan.end = std::max(source.SettledEnd(), next);
    if (search.HasStart()) {
        scan.hasStart = true;
        scan.start = origin + search.StartWord() * kWordSize;
    }
    return scan;
}
