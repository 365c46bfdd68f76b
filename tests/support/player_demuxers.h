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

}  // namespace tarnwick::test
