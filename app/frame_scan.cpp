#include "app/frame_scan.h"

#include <array>

FrameScan::FrameScan(vellix_bitstream& source) : source_(source) {
    source_.SetStopCheck([this] { return stop_.Signal() != 0; });
}

FrameScan::~FrameScan() {
    source_.SetStopCheck(nullptr);
}

// The first complete frame is a frame like any other; the header after it, or the second's, tells
// the frame size.
OpeningFrames FrameScan::FindOpening() {
    OpeningFrames opening;
    FoundFrame frame;
    if (source_.FindNextFrame(0, frame.start, frame.end, frame.type)) {
        opening.first = frame;
        if (source_.FindNextFrame(frame.end, frame.start, frame.end, frame.type)) {
            opening.second = frame;
        }
    } else {
        opening.searchStopped = source_.SearchStopped();
    }
    ReadHeader(opening);
    return opening;
}

void FrameScan::ReadHeader(OpeningFrames& opening) {
    opening.headerStart = opening.second  ? opening.second->start
                          : opening.first ? opening.first->end
                                          : source_.GetSize();
    std::array<unsigned char, kHeaderBlockSize> header;
    const std::size_t length =
        source_.CopyBytesAt(opening.headerStart, header.data(), header.size());
    opening.headerSize = FrameSizeFromHeader(header.data(), static_cast<std::int32_t>(length));
    const bool cut = length < header.size() && opening.headerStart + length < source_.GetSize();
    opening.headerCut = !opening.headerSize && cut;
}

ScanEnd FrameScan::Run(const OpeningFrames& opening, FrameConsumer& consumer) {
    ScanEnd end;
    FoundFrame frame;
    FileOffset previousEnd = 0;
    FrameTaken taken = FrameTaken::GoOn;
    auto hand = [&] {
        taken = consumer.TakeFrame(frame, previousEnd);
        previousEnd = frame.end;
    };
    for (const std::optional<FoundFrame>& found : {opening.first, opening.second}) {
        if (found && taken == FrameTaken::GoOn) {
            frame = *found;
            hand();
        }
    }
    const bool searchOn = opening.second.has_value();
    while (searchOn && taken == FrameTaken::GoOn && (end.stopSignal = stop_.Signal()) == 0 &&
           source_.FindNextFrame(frame.end, frame.start, frame.end, frame.type)) {
        hand();
    }
    const bool copyStopped = taken == FrameTaken::CopyStopped;
    // A search or a copy the user stopped is a scan stopped, not the end of the file.
    if (end.stopSignal == 0 && (source_.SearchStopped() || copyStopped)) {
        end.stopSignal = stop_.Signal();
    }
    if (taken == FrameTaken::GoOn && end.stopSignal == 0) {
        consumer.TakeLastStretch(previousEnd, source_.GetSize());
    }
    // The end of the last frame found; the start of one whose copy was stopped.
    end.stoppedAt = copyStopped ? frame.start : previousEnd;
    end.unreadableBytes = source_.UnreadableBytes();
    end.firstUnreadable = source_.FirstUnreadableOffset();
    return end;
}
