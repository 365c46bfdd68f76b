// What a repair run must show: its console lines, and the movie as ffprobe reads it through the
// data reference or, for a self-contained movie, as every reader reads it with its defaults.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/tool_runs.h"

namespace tarnwick::test {

// The tool's usage line: printed for fewer than four arguments, opening --help, after an unknown
// option. It names the tool and a path as they are typed here (the Windows program has its own).
inline constexpr const char* kUsageLine =
    "Usage: tarnwick 2048 1152 25000 path/bad_movie.mov (width height fps path)\n";

// One printf-formatted line.
template <typename... Values>
std::string Line(const char* format, Values... values) {
    char text[1024];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

// The input, destination and information lines; the information line names the movie's kind.
std::string Opening(const std::string& source, const std::string& output, int width, int height,
                    double fps, bool selfContained = false);
// A reference movie's run's console as the same run with --self-contained shows it: only the
// information line's words differ.
std::string AsSelfContainedRun(const std::string& referenceConsole);

// What a run that placed exactly these frames in the movie prints after its opening lines: their
// progress lines, numbered from 1, and the report line.
std::string Progress(const std::vector<Frame>& frames, std::uint64_t sourceSize);
// The two parts, for runs that print an error line between them.
std::string ProgressLines(const std::vector<Frame>& frames, std::uint64_t sourceSize);
std::string Report(std::size_t frames);

// The movie holds exactly these frames, each read through the reference in full, each for
// duration (and the time of the frames it holds).
void ExpectMovieOfFrames(const std::filesystem::path& movie, const std::filesystem::path& source,
                         const std::vector<Frame>& frames, int width, int height,
                         const std::string& timeBase, std::int64_t duration);

// The movie holds copies of exactly these frames of the source, back to back after the header of
// its 'mdat', and refers to no other file: ffprobe with its defaults (no data references
// followed) reads each with its bytes, mkvmerge and mediainfo identify the track and, where they
// are installed, GStreamer's qtdemux hands over each frame's bytes as one buffer and MPlayer's
// demuxer the whole stream.
void ExpectSelfContainedMovieOfFrames(const std::filesystem::path& movie,
                                      const std::filesystem::path& source,
                                      const std::vector<Frame>& frames, int width, int height,
                                      const std::string& timeBase, std::int64_t duration);

}  // namespace tarnwick::test
