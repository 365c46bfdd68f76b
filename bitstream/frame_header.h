// The frame header of the Vellix bitstream, read from the block that follows the first complete
// frame, and the codec's identity in a movie. A header is a row of 32-bit big-endian words: a
// signed 16-bit tag and an unsigned 16-bit value; tags 20 and 21 hold the size, halved.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

// What a movie's sample description names the codec: type VXHD, compressor "Vellix HD".
constexpr std::uint32_t kVellixCodecType = 0x56584844;  // 'VXHD'
constexpr const char* kVellixCompressorName = "Vellix HD";

// The bytes the repair reads after the first frame to find the header in.
constexpr std::size_t kHeaderBlockSize = 4096;

// Searches the header words in the length bytes at data for tag and stores its value on success.
// It never reads past length and leaves value untouched when the tag is not found. A trailing
// piece shorter than a word ends the search.
bool FindHeaderTag(const unsigned char* data, std::int32_t length, std::uint16_t tag,
                   std::uint16_t* value);

// A picture size in pixels.
struct FrameSize {
    std::int32_t width;
    std::int32_t height;
};

// The picture size the header block gives: tags 20 and 21, doubled. The header stores 1080 lines
// as 544 (whole macroblock rows), which count as 540. Nothing when either tag is missing.
std::optional<FrameSize> FrameSizeFromHeader(const unsigned char* data, std::int32_t length);

// Whether the header from a start word on reads: the size search finds the size in it. A start
// word that turns up in sound rarely has one; a frame does.
bool HeaderGivesFrameSize(const unsigned char* data, std::size_t length);
