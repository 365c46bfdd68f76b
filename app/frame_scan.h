// The scan as a producer: it finds the complete frames of the source in file order and hands
// each, with the bytes between it and the frame before, to whoever takes them (a take).
//
// Phases, while the scan lives (the user's request to stop is heard all that time):
//   1. the opening frames: the first two, and the header block that tells the frame size;
//   2. every frame after them, until the file ends, the user asks to stop, or the consumer
//      takes no more.
// Promises: each frame is handed once, in file order, with the start of the bytes before it (the
// end of the frame before; 0 for the first). The bytes after the last frame are handed only when
// the scan reached the end of the file and the consumer still took frames. Placing a frame is
// the consumer's affair.
#pragma once

#include <optional>

#include "app/repair_outcome.h"
#include "app/stop_request.h"
#include "bitstream/frame_header.h"
#include "bitstream/vellix_bitstream.h"

struct FoundFrame {
    FileOffset start = 0;
    FileOffset end = 0;
    FrameType type = 0;
};

// The first two frames, and the header block that opens the second (or, without one, follows
// the first), where sound between the frames leaves the bytes after the first frame no header.
struct OpeningFrames {
    std::optional<FoundFrame> first;
    std::optional<FoundFrame> second;
    bool searchStopped = false;  // the user stopped the search for the first frame
    FileOffset headerStart = 0;
    std::optional<FrameSize> headerSize;  // the size the header gives, when it gives one
    bool headerCut = false;  // no size found, where bytes of the header could not be read
};

// What a consumer answers to a frame.
enum class FrameTaken {
    GoOn,         // the scan goes on
    NoMore,       // the consumer can take no more frames (its movie is lost)
    CopyStopped,  // the user stopped the frame's copy: the scan stopped at the frame's start
};

class FrameConsumer {
  public:
    virtual ~FrameConsumer() = default;
    // The frame found, after the bytes [stretchStart, frame.start) between it and the frame
    // before.
    virtual FrameTaken TakeFrame(const FoundFrame& frame, FileOffset stretchStart) = 0;
    // The bytes [start, end) after the last frame, up to the end of the file.
    virtual void TakeLastStretch(FileOffset start, FileOffset end) = 0;
};

class FrameScan {
  public:
    // From here on the user's first signal asks the scan to stop (StopRequest).
    explicit FrameScan(vellix_bitstream& source);
    ~FrameScan();

    FrameScan(const FrameScan&) = delete;
    FrameScan& operator=(const FrameScan&) = delete;

    OpeningFrames FindOpening();
    // Hands the opening frames, when there are any, and every complete frame after them to
    // consumer. A request to stop that comes once the last search has ended stops nothing: the
    // scan is whole. The left-out frames of the answer are the consumer's to tell.
    ScanEnd Run(const OpeningFrames& opening, FrameConsumer& consumer);

  private:
    void ReadHeader(OpeningFrames& opening);

    vellix_bitstream& source_;
    const StopRequest stop_;
};
