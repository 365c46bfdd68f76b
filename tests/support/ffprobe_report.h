// The ffprobe oracle: what ffmpeg reads from a stored movie, following its data reference.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tarnwick::test {

struct ProbedStream {
    std::string codecType;       // "video", "audio"
    std::string codecTagString;  // "VXHD"
    std::string codecName;       // "pcm_s24le"
    int width = 0;
    int height = 0;
    int sampleRate = 0;
    int channels = 0;
    std::string timeBase;          // "1/25"
    double startTime = -1;         // seconds; -1 when ffprobe gives none
    double duration = -1;          // seconds; -1 when ffprobe gives none
    std::int64_t startPts = -1;    // in the time base
    std::int64_t durationTs = -1;  // in the time base
    std::string timecode;          // its "timecode" tag ("01:00:00:00"); "" without one
    std::string reelName;          // its "reel_name" tag, a timecode stream's source
};

struct ProbedPacket {
    std::string codecType;  // of its stream: "video", "audio"
    int streamIndex = 0;
    std::int64_t pos = -1;  // offset in the file the packet was read from
    std::int64_t size = 0;
    std::int64_t duration = 0;  // in the stream's time base
    bool key = false;
    std::string dataHash;  // "MD5:<hex>" of the bytes ffmpeg read
};

struct ProbeReport {
    bool ok = false;     // ffprobe ran, exited with 0 and printed JSON
    std::string output;  // ffprobe's JSON as printed, for failure messages
    std::vector<ProbedStream> streams;
    std::vector<ProbedPacket> packets;
};

// Runs "ffprobe -v error -enable_drefs 1 -show_streams -show_packets -show_data_hash MD5
// -of json <movie>" and parses what it prints.
ProbeReport ProbeMovie(const std::filesystem::path& movie);

// The same with ffprobe's defaults, which follow no data reference: what any player reads of a
// movie that holds its own frames.
ProbeReport ProbeMovieWithDefaults(const std::filesystem::path& movie);

// The hashes of the video packets, in the order ffmpeg reads them.
std::vector<std::string> VideoPacketHashes(const ProbeReport& report);

// The streams of a kind ("audio").
std::vector<ProbedStream> StreamsOfType(const ProbeReport& report, const std::string& codecType);

// "MD5:<hex>" of the movie's sound track of that number (0 is the first sound track) as ffmpeg
// decodes it to raw samples in rawFormat ("s24le", ffmpeg's name of the raw format, which after
// "pcm_" names its codec too): the sound exactly as stored when rawFormat is the track's own.
// Through the data reference when followDataReferences. "" when ffmpeg fails or the movie has no
// such sound track.
std::string DecodedSoundHash(const std::filesystem::path& movie, const std::string& rawFormat,
                             bool followDataReferences, int soundTrack = 0);

// The samples of the movie's sound stream of that number (counting sound streams from 0) in
// rawFormat, back to back; empty when ffmpeg cannot read them.
std::vector<std::uint8_t> DecodedSoundBytes(const std::filesystem::path& movie,
                                            const std::string& rawFormat, bool followDataReferences,
                                            int stream);

// The number of packets ffmpeg reads from the movie's first stream through its data reference,
// for movies too large to list packet by packet; -1 when ffprobe fails.
std::int64_t CountPackets(const std::filesystem::path& movie);

}  // namespace tarnwick::test
