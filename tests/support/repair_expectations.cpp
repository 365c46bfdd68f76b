/*
 * Builds the console text a repair run must print and checks a repaired movie against the frames
 * it should hold. The text builders format through Line and are joined in run order: Opening, then
 * ProgressLines and Report, or Progress for both. The movie checks read the movie with ffprobe
 * packet by packet, comparing each packet's position, size, duration, key flag and data hash with
 * the frames' byte ranges in the source. For a self-contained movie they go on to mkvmerge,
 * mediainfo, qtdemux and MPlayer.
 */
#include "tests/support/repair_expectations.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <fstream>

#include "tests/support/ffprobe_report.h"
#include "tests/support/md5.h"
#include "tests/support/mediainfo_report.h"
#include "tests/support/mkvmerge_report.h"
#include "tests/support/player_demuxers.h"

namespace tarnwick::test {

std::string Opening(const std::string& source, const std::string& output, int width, int height,
                    double fps, bool selfContained) {
    // fps prints with %f, six decimals: 29.97 gives "fps: 29.970000".
    return Line("Input file: %s\n", source.c_str()) +
           Line("Destination file: %s\n", output.c_str()) +
           Line("Creating %s movie width: %d height: %d fps: %f\n",
                selfContained ? "self-contained" : "reference", width, height, fps);
}

std::string AsSelfContainedRun(const std::string& referenceConsole) {
    // The leading newline lets only the information line match, which follows the destination
    // line; only the first match is replaced, and a console without it comes back unchanged.
    const std::string words = "\nCreating reference movie width: ";
    std::string console = referenceConsole;
    const std::size_t at = console.find(words);
    if (at != std::string::npos) {
        console.replace(at, words.size(), "\nCreating self-contained movie width: ");
    }
    return console;
}

std::string ProgressLines(const std::vector<Frame>& frames, std::uint64_t sourceSize) {
    std::string text;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        // Percent is taken at the frame's end, computed in double, then narrowed to float before
        // %.1f: a frame ending at byte 20036 of a 40072-byte source prints 50.0%.
        float percent = static_cast<float>(static_cast<double>(frames[i].end) * 100.0 /
                                           static_cast<double>(sourceSize));
        text += Line("Frame %zu [I frame] at file position %" PRIu64 "  %.1f%% complete\n", i + 1,
                     frames[i].start, percent);
    }
    return text;
}

std::string Report(std::size_t frames) {
    // The count is narrowed to int to match %d.
    return Line("ProcessQT extracted: %d frames\n", static_cast<int>(frames));
}

std::string Progress(const std::vector<Frame>& frames, std::uint64_t sourceSize) {
    return ProgressLines(frames, sourceSize) + Report(frames.size());
}

void ExpectMovieOfFrames(const std::filesystem::path& movie, const std::filesystem::path& source,
                         const std::vector<Frame>& frames, int width, int height,
                         const std::string& timeBase, std::int64_t duration) {
    // ProbeMovie reads the frames through the movie's data reference, so each packet's position is
    // the frame's start in the source file.
    ProbeReport report = ProbeMovie(movie);
    ASSERT_TRUE(report.ok) << report.output;
    ASSERT_EQ(report.streams.size(), 1u) << report.output;
    if (!frames.empty()) {  // a media without samples has no sample description in use
        EXPECT_EQ(report.streams[0].codecTagString, "VXHD");
    }
    EXPECT_EQ(report.streams[0].width, width);
    EXPECT_EQ(report.streams[0].height, height);
    EXPECT_EQ(report.streams[0].timeBase, timeBase);
    // This is fatal when the counts differ, so the loop below never indexes past frames.
    ASSERT_EQ(report.packets.size(), frames.size()) << report.output;
    for (std::size_t i = 0; i < report.packets.size(); ++i) {
        const Frame& frame = frames[i];
        const ProbedPacket& packet = report.packets[i];
        EXPECT_EQ(packet.pos, static_cast<std::int64_t>(frame.start)) << i;
        EXPECT_EQ(packet.size, static_cast<std::int64_t>(frame.end - frame.start)) << i;
        // A frame that holds the time of later ones lasts that much longer: duration 1001 with
        // held 2 expects 3003.
        EXPECT_EQ(packet.duration, duration * (1 + frame.held)) << i;
        EXPECT_TRUE(packet.key) << i;
        EXPECT_EQ(packet.dataHash, DataHashOfRange(source, frame.start, frame.end - frame.start))
            << i;
    }
}

namespace {

constexpr std::int64_t kMediaDataStart = 36;  // 'ftyp' (20 bytes), the 'mdat' header (16)

void ExpectReadersIdentifyIt(const std::filesystem::path& movie, const std::vector<Frame>& frames) {
    const IdentifyReport mkvmerge = IdentifyWithMkvmerge(movie);
    // An ASSERT failing here returns from this function only, so the player checks that follow
    // still run.
    ASSERT_TRUE(mkvmerge.ok) << mkvmerge.output;
    ASSERT_EQ(mkvmerge.tracks.size(), 1u) << mkvmerge.output;
    EXPECT_EQ(mkvmerge.tracks[0].type, "video");
    EXPECT_EQ(mkvmerge.tracks[0].codec, "0x56584844 \"VXHD\"");

    // The stream size mediainfo reports must equal the sum of every frame's bytes: two frames of
    // 20000 bytes give 40000.
    std::int64_t bytes = 0;
    for (const Frame& frame : frames) {
        bytes += static_cast<std::int64_t>(frame.end - frame.start);
    }
    const MediainfoVideo mediainfo = IdentifyWithMediainfo(movie);
    ASSERT_TRUE(mediainfo.ok) << mediainfo.output;
    EXPECT_EQ(mediainfo.format, "VXHD");
    EXPECT_EQ(mediainfo.frameCount, static_cast<std::int64_t>(frames.size()));
    EXPECT_EQ(mediainfo.streamSize, bytes);
    // An empty source means the track names no other file.
    EXPECT_EQ(mediainfo.source, "");
}

void ExpectPlayersReadEveryFrame(const std::filesystem::path& movie,
                                 const std::filesystem::path& source,
                                 const std::vector<Frame>& frames) {
    // A missing tool fails the test without stopping it and skips both players.
    if (const std::string missing = MissingPlayerDemuxer(); !missing.empty()) {
        ADD_FAILURE() << "not installed: " << missing << " (scripts/install_dependencies.sh)";
        return;
    }
    const DemuxedBuffers qtdemux = DemuxWithQtdemux(movie);
    ASSERT_TRUE(qtdemux.ok) << qtdemux.output;
    // qtdemux must hand over exactly one buffer per frame, and each is hashed against that frame's
    // bytes in the source.
    ASSERT_EQ(qtdemux.hashes.size(), frames.size());
    std::vector<std::uint8_t> stream;
    std::ifstream in(source, std::ios::binary);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(qtdemux.hashes[i],
                  DataHashOfRange(source, frames[i].start, frames[i].end - frames[i].start))
            << i;
        // In the same pass the frames' bytes are read from the source and appended in order,
        // forming the stream that MPlayer's dump must equal in size and MD5.
        const std::size_t at = stream.size();
        stream.resize(at + (frames[i].end - frames[i].start));
        in.seekg(static_cast<std::streamoff>(frames[i].start));
        in.read(reinterpret_cast<char*>(stream.data() + at),
                static_cast<std::streamsize>(frames[i].end - frames[i].start));
    }
    const DumpedStream mplayer = DumpWithMplayer(movie);
    ASSERT_TRUE(mplayer.ok) << mplayer.output;
    EXPECT_EQ(mplayer.size, stream.size());
    EXPECT_EQ(mplayer.hash, "MD5:" + Md5Hex(stream));
}

}  // namespace

void ExpectSelfContainedMovieOfFrames(const std::filesystem::path& movie,
                                      const std::filesystem::path& source,
                                      const std::vector<Frame>& frames, int width, int height,
                                      const std::string& timeBase, std::int64_t duration) {
    // With its defaults ffprobe follows no data reference, so packets can be read only from bytes
    // inside the movie itself.
    ProbeReport report = ProbeMovieWithDefaults(movie);
    ASSERT_TRUE(report.ok) << report.output;
    ASSERT_EQ(report.streams.size(), 1u) << report.output;
    EXPECT_EQ(report.streams[0].width, width);
    EXPECT_EQ(report.streams[0].height, height);
    EXPECT_EQ(report.streams[0].timeBase, timeBase);
    ASSERT_EQ(report.packets.size(), frames.size()) << report.output;
    // Frames must lie back to back from the start of the media data: sizes 20000 and 20000 expect
    // positions 36 and 20036.
    std::int64_t position = kMediaDataStart;
    for (std::size_t i = 0; i < report.packets.size(); ++i) {
        const Frame& frame = frames[i];
        const ProbedPacket& packet = report.packets[i];
        const auto size = static_cast<std::int64_t>(frame.end - frame.start);
        // The codec tag is checked inside the loop, so a movie without frames skips it.
        EXPECT_EQ(report.streams[0].codecTagString, "VXHD");
        EXPECT_EQ(packet.pos, position) << i;
        EXPECT_EQ(packet.size, size) << i;
        EXPECT_EQ(packet.duration, duration * (1 + frame.held)) << i;
        EXPECT_TRUE(packet.key) << i;
        EXPECT_EQ(packet.dataHash, DataHashOfRange(source, frame.start, frame.end - frame.start))
            << i;
        position += size;
    }
    // The readers and players run only when there are frames to compare.
    if (!frames.empty()) {
        ExpectReadersIdentifyIt(movie, frames);
        ExpectPlayersReadEveryFrame(movie, source, frames);
    }
}

}  // namespace tarnwick::test
