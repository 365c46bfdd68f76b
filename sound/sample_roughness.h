// How smoothly bytes read as sound of a given format. Sound read as what it is changes little
// from one sample of a channel to the next, even in its loudest parts; bytes that are not sound,
// or sound read with the wrong sample size, byte order or channel count, jump about.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sound/sound_format.h"

class RoughnessMeter {
  public:
    explicit RoughnessMeter(const SoundFormat& format) : format_(format) {}

    // Reads the whole sample frames of bytes, which open with a sample frame.
    void Add(const unsigned char* bytes, std::size_t count);

    // The mean step from each sample to the next of its channel (or from the line through the two
    // before it, where that is the smaller sum), as a share of full scale: near 0 for sound read as
    // what it is, about a third for noise. Samples that are no numbers (a float's NaN, or far
    // beyond full scale) count as the largest step; floats that are mostly far below the least
    // level of sound make the largest roughness.
    double Roughness() const;
    // Every sample frame read so far equals the one before or after it in pairs: the bytes are
    // more likely twice as many channels, each pair holding the same sound.
    bool FramesComeInPairs() const { return frames_ > 1 && pairedFrames_; }
    // Nearly every sample that is not zero lies on the line through the two before it: a ramp,
    // or one value over and over. No sound is that straight.
    bool MostlyStraight() const { return straight_ * 10 > counted_ * 9 && straight_ > 0; }

  private:
    // Adds the whole sample frames of bytes, each sample read by read(its first byte).
    template <typename ReadSample>
    void AddFrames(const unsigned char* bytes, std::size_t count, ReadSample read);

    SoundFormat format_;
    double steps_ = 0;
    double bends_ = 0;
    std::uint64_t counted_ = 0;
    std::uint64_t frames_ = 0;
    std::uint64_t nonZero_ = 0;   // samples that are not zero
    std::uint64_t tiny_ = 0;      // of them, those below what sound holds
    std::uint64_t straight_ = 0;  // counted samples, not zero, on the line through the two before
    bool pairedFrames_ = true;
};
