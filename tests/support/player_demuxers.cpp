/*
 * Runs GStreamer's gst-launch-1.0 and MPlayer as child programs on a movie and turns what they
 * wrote into reports: their output, whether the run succeeded, and MD5 hashes of the bytes they
 * left in a temporary directory. Video is compared either buffer by buffer or as one dumped
 * stream, and sound is decoded to a single raw sample format. A missing program shows up in the
 * runners only as a failed run, so MissingPlayerDemuxer tells the two cases apart.
 */
#include "tests/support/player_demuxers.h"

#include <set>

#include "tests/support/md5.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_files.h"

namespace tarnwick::test {
namespace {

namespace fs = std::filesystem;

bool Runs(const std::string& command) {
    // The output of both the shell and the command is discarded, and only a zero exit status
    // counts, so a missing program and a failing check look the same.
    return RunProgram({"sh", "-c", command + " >/dev/null 2>&1"}).exitCode == 0;
}

std::string HashOfFile(const fs::path& file) {
    return DataHashOfRange(file, 0, fs::file_size(file));
}

// The report of a player run that wrote file.
DumpedStream ReportOf(const ProgramResult& run, const fs::path& file) {
    DumpedStream report;
    report.output = run.output;
    // A run that exits 0 without writing the file still fails; size and hash stay 0 and empty
    // unless ok.
    report.ok = run.exitCode == 0 && fs::exists(file);
    if (report.ok) {
        report.size = fs::file_size(file);
        report.hash = HashOfFile(file);
    }
    return report;
}

}  // namespace

std::string MissingPlayerDemuxer() {
    // The tools are checked in this order and only the first missing one is named, so with both
    // absent the message lists GStreamer alone.
    if (!Runs("gst-inspect-1.0 qtdemux")) {
        return "gst-launch-1.0 with qtdemux (gstreamer1.0-tools, gstreamer1.0-plugins-good)";
    }
    if (!Runs("command -v mplayer")) {
        return "mplayer";
    }
    return "";
}

DemuxedBuffers DemuxWithQtdemux(const fs::path& movie) {
    DemuxedBuffers report;
    TempDir buffers;
    const ProgramResult run = RunProgram(
        {"gst-launch-1.0", "-q", "filesrc", "location=" + Utf8FromPath(movie), "!", "qtdemux", "!",
         "multifilesink", "location=" + Utf8FromPath(buffers / "buffer%06d")});
    report.output = run.output;
    report.ok = run.exitCode == 0;
    std::set<fs::path> names;  // in buffer order, since the numbers have equal width
    // Buffers are hashed even when the pipeline failed, so a caller sees what was demuxed before
    // the failure; only ok tells success.
    for (const fs::directory_entry& entry : fs::directory_iterator(buffers.path())) {
        names.insert(entry.path());
    }
    for (const fs::path& name : names) {
        report.hashes.push_back(HashOfFile(name));
    }
    return report;
}

DumpedStream DumpWithMplayer(const fs::path& movie) {
    TempDir dump;
    const fs::path file = dump / "video.dump";
    // -noconfig all keeps any user configuration from changing how the stream is read.
    const ProgramResult run =
        RunProgram({"mplayer", "-really-quiet", "-nolirc", "-noconfig", "all", "-dumpvideo",
                    "-dumpfile", Utf8FromPath(file), Utf8FromPath(movie)});
    return ReportOf(run, file);
}

DumpedStream DecodeSoundWithQtdemux(const fs::path& movie, DecodedSampleFormat format) {
    TempDir dump;
    const fs::path file = dump / "sound.raw";
    // The caps filter makes audioconvert deliver S32LE or F32LE whatever the stored format, so one
    // kind of hash covers any source.
    const std::string caps = std::string("audio/x-raw,format=") +
                             (format == DecodedSampleFormat::Float32LE ? "F32LE" : "S32LE");
    // Only the demuxer's audio_0 pad is linked, so just the first sound track is decoded.
    const ProgramResult run =
        RunProgram({"gst-launch-1.0", "-q", "filesrc", "location=" + Utf8FromPath(movie), "!",
                    "qtdemux", "name=demux", "demux.audio_0", "!", "decodebin", "!", "audioconvert",
                    "!", caps, "!", "filesink", "location=" + Utf8FromPath(file)});
    return ReportOf(run, file);
}

DumpedStream DecodeSoundWithMplayer(const fs::path& movie, int channels,
                                    DecodedSampleFormat format) {
    TempDir dump;
    const fs::path file = dump / "sound.raw";
    const std::string samples =
        format == DecodedSampleFormat::Float32LE ? "format=floatle" : "format=s32le";
    // -channels asks for the given count so no channel is mixed down; nowaveheader leaves only
    // samples in the file, and the hash covers exactly those.
    const ProgramResult run =
        RunProgram({"mplayer", "-really-quiet", "-nolirc", "-noconfig", "all", "-novideo",
                    "-channels", std::to_string(channels), "-af", samples, "-ao",
                    "pcm:fast:nowaveheader:file=" + Utf8FromPath(file), Utf8FromPath(movie)});
    return ReportOf(run, file);
}

}  // namespace tarnwick::test
