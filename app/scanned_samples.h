// The bytes a self-contained movie copies, read through the scan's own reader: what still lies in
// its blocks is not read again, bytes it gave up are never asked for again, and a failing read is
// tried again under its read policy, with its stop check.
#pragma once

#include "bitstream/source_reader.h"
#include "movie/sample_source.h"

class ScannedSamples : public SampleSource {
  public:
    explicit ScannedSamples(SourceReader& reader) : reader_(reader) {}

    SampleRead Read(std::uint64_t start, std::uint64_t end, unsigned char* into) override;

  private:
    SourceReader& reader_;
};
