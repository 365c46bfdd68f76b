// A second reader of stored movies: the tracks mkvmerge identifies in a movie. It reads the
// QuickTime File Format on its own terms (it wants a media data atom, for one), so a movie that
// only ffmpeg opens shows here.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tarnwick::test {

struct IdentifiedTrack {
    std::string type;             // "video"
    std::string codec;            // "0x56584844 \"VXHD\""
    std::string pixelDimensions;  // "2048x1152"
};

struct IdentifyReport {
    bool ok = false;     // mkvmerge ran, exited with 0 and printed JSON
    std::string output;  // mkvmerge's JSON as printed, for failure messages
    std::vector<IdentifiedTrack> tracks;
};

// Runs "mkvmerge -J <movie>" (the JSON form of "mkvmerge -i") and parses what it prints.
IdentifyReport IdentifyWithMkvmerge(const std::filesystem::path& movie);

}  // namespace tarnwick::test
