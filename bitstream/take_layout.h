// What a camera writes into a take's media data beside the Vellix frames, as far as the scan and
// the sound's search need to know it: the frames and sound chunks alternate, and a timecode
// sample may open the media data before the first chunk.
#pragma once

#include <cstdint>

// A timecode sample: the number of the take's first frame, one 4-byte big-endian word. A camera
// writes it where the media data begins, before the first frame's sound.
inline constexpr std::uint32_t kTimecodeSampleBytes = 4;
