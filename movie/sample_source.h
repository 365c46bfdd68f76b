// Where the writer of a self-contained movie gets the bytes it copies: the tool's own reader of
// the source, which knows what it read already and what it gave up. The writer hands the bytes
// to the movie services, which only write them.
#pragma once

#include <cstdint>

// What a read of a sample's bytes gave.
enum class SampleRead {
    Read,        // every byte arrived
    Unreadable,  // some could not be read, now or before: the sample is left out
    Stopped,     // the user asked to stop while a failing read was tried again
};

class SampleSource {
  public:
    virtual ~SampleSource() = default;
    // Reads the bytes [start, end) of the source into `into`, which holds end - start bytes.
    virtual SampleRead Read(std::uint64_t start, std::uint64_t end, unsigned char* into) = 0;
};
