// A third reader of stored movies: whether mediainfo follows the movie's alias record to its
// source. It reads the alias on its own terms (the parent folder name with the file name, from
// the movie's folder), so an alias ffmpeg follows may still lose it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace tarnwick::test {

struct MediainfoSource {
    bool ok = false;     // mediainfo ran, exited with 0, printed JSON and found a video track
    std::string output;  // mediainfo's JSON as printed, for failure messages
    std::string source;  // the video track's source as mediainfo names it ("clips/take.mov")
    bool found = false;  // the source was named and mediainfo did not call it missing
};

// Runs "mediainfo --Output=JSON <movie>" and reads the video track's source.
MediainfoSource FindSourceWithMediainfo(const std::filesystem::path& movie);

// The video track as mediainfo identifies it, with the defaults a user has.
struct MediainfoVideo {
    bool ok = false;  // mediainfo ran, exited with 0, printed JSON and found a video track
    std::string output;
    std::string format;  // "VXHD"
    std::int64_t frameCount = -1;
    std::int64_t streamSize = -1;  // bytes of the track's samples
    std::string source;            // empty when the samples lie in the movie itself
};

MediainfoVideo IdentifyWithMediainfo(const std::filesystem::path& movie);

}  // namespace tarnwick::test
