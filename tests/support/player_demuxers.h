// Two more readers of stored movies, as players use them with their defaults: GStreamer's qtdemux
// and MPlayer's demuxer. Each hands over the samples' bytes as it read them, so a test compares
// them with the frames of the damaged movie.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tarnwick::test {

// What this machine lacks of the two (gst-launch-1.0 with qtdemux, mplayer), or empty.
std::string MissingPlayerDemuxer();

struct DemuxedBuffers {
    bool ok = false;  // the pipeline ran and ended with 0
    std::string output;
    std::vector<std::string> hashes;  // "MD5:<hex>" of each buffer, in order
};

// Runs "gst-launch-1.0 filesrc location=MOVIE ! qtdemux ! multifilesink" with one file per
// buffer and hashes each.
DemuxedBuffers DemuxWithQtdemux(const std::filesystem::path& movie);

struct DumpedStream {
    bool ok = false;  // mplayer ran and wrote the dump
    std::string output;
    std::uint64_t size = 0;
    std::string hash;  // "MD5:<hex>" of the video stream's bytes, every sample in order
};

// Runs "mplayer -dumpvideo -dumpfile DUMP MOVIE": the video stream as MPlayer's demuxer reads it.
DumpedStream DumpWithMplayer(const std::filesystem::path& movie);

// The sound samples a player decodes, in one raw format whatever the movie holds: 32-bit signed
// little-endian integers, or 32-bit little-endian floats for a float format. hash is "MD5:<hex>".
enum class DecodedSampleFormat { Integer32LE, Float32LE };

// Runs "gst-launch-1.0 filesrc location=MOVIE ! qtdemux name=demux demux.audio_0 ! decodebin !
// audioconvert ! audio/x-raw,format=S32LE|F32LE ! filesink".
DumpedStream DecodeSoundWithQtdemux(const std::filesystem::path& movie, DecodedSampleFormat format);

// Runs "mplayer -novideo -channels N -af format=s32le|floatle -ao pcm:nowaveheader:file=F MOVIE",
// keeping every channel.
DumpedStream DecodeSoundWithMplayer(const std::filesystem::path& movie, int channels,
                                    DecodedSampleFormat format);

}  // namespace tarnwick::test
