/*
 * Runs ffprobe and ffmpeg through RunProgram and turns what they print into plain structs. Probe
 * builds one ffprobe command and parses its JSON into streams and packets through ParseStream and
 * ParsePacket. Those rely on field helpers that fall back to a default when a field is missing or
 * has an unexpected type. The public functions choose whether data references are followed, filter
 * the parsed report, or run ffmpeg to hash or extract decoded sound.
 */
#include "tests/support/ffprobe_report.h"

#include <nlohmann/json.hpp>

#include "tests/support/run_program.h"
#include "tests/support/temp_files.h"

namespace tarnwick::test {
namespace {

using nlohmann::json;

// ffprobe prints some numbers as strings ("pos": "1234"); accept both.
std::int64_t NumberField(const json& object, const char* name, std::int64_t absent) {
    // A missing field gives absent, and so does one that is neither a number nor a string. A
    // string goes through std::stoll, so "1234" gives 1234, and text that is not a number throws.
    const auto found = object.find(name);
    if (found == object.end()) {
        return absent;
    }
    if (found->is_number()) {
        return found->get<std::int64_t>();
    }
    if (found->is_string()) {
        return std::stoll(found->get<std::string>());
    }
    return absent;
}

// Seconds, which ffprobe prints as strings ("0.000000").
double DecimalField(const json& object, const char* name, double absent) {
    // A string is parsed with std::stod, so "0.040000" gives 0.04. A number is taken as it is;
    // anything else gives absent.
    const auto found = object.find(name);
    if (found != object.end() && found->is_string()) {
        return std::stod(found->get<std::string>());
    }
    return found != object.end() && found->is_number() ? found->get<double>() : absent;
}

// Empty when the field is missing or is not a string.
std::string TextField(const json& object, const char* name) {
    const auto found = object.find(name);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// The timing fields default to -1, so a value ffprobe left out stays distinct from zero.
ProbedStream ParseStream(const json& stream) {
    ProbedStream parsed;
    parsed.codecType = TextField(stream, "codec_type");
    parsed.codecTagString = TextField(stream, "codec_tag_string");
    parsed.codecName = TextField(stream, "codec_name");
    parsed.width = static_cast<int>(NumberField(stream, "width", 0));
    parsed.height = static_cast<int>(NumberField(stream, "height", 0));
    parsed.sampleRate = static_cast<int>(NumberField(stream, "sample_rate", 0));
    parsed.channels = static_cast<int>(NumberField(stream, "channels", 0));
    parsed.timeBase = TextField(stream, "time_base");
    parsed.startTime = DecimalField(stream, "start_time", -1);
    parsed.duration = DecimalField(stream, "duration", -1);
    parsed.startPts = NumberField(stream, "start_pts", -1);
    parsed.durationTs = NumberField(stream, "duration_ts", -1);
    // A stream without tags yields an empty object here, which leaves timecode and reelName empty.
    const json tags = stream.value("tags", json::object());
    parsed.timecode = TextField(tags, "timecode");
    parsed.reelName = TextField(tags, "reel_name");
    return parsed;
}

ProbedPacket ParsePacket(const json& packet) {
    ProbedPacket parsed;
    parsed.codecType = TextField(packet, "codec_type");
    parsed.streamIndex = static_cast<int>(NumberField(packet, "stream_index", 0));
    parsed.pos = NumberField(packet, "pos", -1);
    parsed.size = NumberField(packet, "size", 0);
    parsed.duration = NumberField(packet, "duration", 0);
    // The key flag comes from the first letter of flags: "K__" gives true and "___" gives false.
    parsed.key = TextField(packet, "flags").starts_with('K');
    parsed.dataHash = TextField(packet, "data_hash");
    return parsed;
}

ProbeReport Probe(const std::filesystem::path& movie, bool followDataReferences) {
    std::vector<std::string> command = {"ffprobe", "-v", "error"};
    if (followDataReferences) {
        // -enable_drefs is added only when followDataReferences is set.
        command.insert(command.end(), {"-enable_drefs", "1"});
    }
    command.insert(command.end(), {"-show_streams", "-show_packets", "-show_data_hash", "MD5",
                                   "-of", "json", Utf8FromPath(movie)});
    ProbeReport report;
    const ProgramResult run = RunProgram(command);
    // The output is kept even when the run fails, so failure messages can show it.
    report.output = run.output;
    if (run.exitCode != 0) {
        return report;
    }
    // With exceptions off (the third argument), bad JSON gives a discarded value instead of
    // throwing.
    const json document = json::parse(run.output, nullptr, false);
    if (document.is_discarded()) {
        return report;
    }
    // A missing "streams" or "packets" array gives no entries, and the report still counts as ok.
    for (const auto& stream : document.value("streams", json::array())) {
        report.streams.push_back(ParseStream(stream));
    }
    for (const auto& packet : document.value("packets", json::array())) {
        report.packets.push_back(ParsePacket(packet));
    }
    report.ok = true;
    return report;
}

}  // namespace

ProbeReport ProbeMovie(const std::filesystem::path& movie) {
    return Probe(movie, true);
}

ProbeReport ProbeMovieWithDefaults(const std::filesystem::path& movie) {
    return Probe(movie, false);
}

std::vector<std::string> VideoPacketHashes(const ProbeReport& report) {
    std::vector<std::string> hashes;
    for (const ProbedPacket& packet : report.packets) {
        // Packet order is kept, so the hashes follow ffmpeg's read order.
        if (packet.codecType == "video") {
            hashes.push_back(packet.dataHash);
        }
    }
    return hashes;
}

std::vector<ProbedStream> StreamsOfType(const ProbeReport& report, const std::string& codecType) {
    std::vector<ProbedStream> streams;
    for (const ProbedStream& stream : report.streams) {
        if (stream.codecType == codecType) {
            streams.push_back(stream);
        }
    }
    return streams;
}

std::string DecodedSoundHash(const std::filesystem::path& movie, const std::string& rawFormat,
                             bool followDataReferences, int soundTrack) {
    std::vector<std::string> command = {"ffmpeg", "-v", "error"};
    if (followDataReferences) {
        command.insert(command.end(), {"-enable_drefs", "1"});
    }
    // ffmpeg's md5 muxer hashes the packets it is given: the raw samples, back to back.
    command.insert(command.end(),
                   {"-i", Utf8FromPath(movie), "-map", "0:a:" + std::to_string(soundTrack), "-c:a",
                    "pcm_" + rawFormat, "-f", "md5", "-"});
    const ProgramResult run = RunProgram(command);
    // The md5 muxer writes "MD5=" and 32 hex digits to standard output ("-").
    const std::string prefix = "MD5=";
    if (run.exitCode != 0 || !run.output.starts_with(prefix)) {
        return "";
    }
    // Exactly 32 characters follow the prefix, which drops anything after the hash. The "MD5:"
    // form matches the data_hash of the packets.
    return "MD5:" + run.output.substr(prefix.size(), 32);
}

std::vector<std::uint8_t> DecodedSoundBytes(const std::filesystem::path& movie,
                                            const std::string& rawFormat, bool followDataReferences,
                                            int stream) {
    const TempDir dir;
    const std::filesystem::path samples = dir / "sound.raw";
    // -nostdin keeps ffmpeg from reading standard input.
    std::vector<std::string> command = {"ffmpeg", "-v", "error", "-nostdin"};
    if (followDataReferences) {
        command.insert(command.end(), {"-enable_drefs", "1"});
    }
    command.insert(command.end(),
                   {"-i", Utf8FromPath(movie), "-map", "0:a:" + std::to_string(stream), "-c:a",
                    "pcm_" + rawFormat, "-f", rawFormat, Utf8FromPath(samples)});
    // A failed run, or a run that writes no file, gives an empty result.
    if (RunProgram(command).exitCode != 0 || !std::filesystem::exists(samples)) {
        return {};
    }
    return ReadFileBytes(samples);
}

std::int64_t CountPackets(const std::filesystem::path& movie) {
    // -count_packets on stream v:0 makes ffprobe report nb_read_packets without listing each
    // packet.
    const ProgramResult run = RunProgram(
        {"ffprobe", "-v", "error", "-enable_drefs", "1", "-count_packets", "-select_streams", "v:0",
         "-show_entries", "stream=nb_read_packets", "-of", "json", Utf8FromPath(movie)});
    if (run.exitCode != 0) {
        return -1;
    }
    const json document = json::parse(run.output, nullptr, false);
    // A missing or empty "streams" array gives -1, the same as a failed run.
    if (document.is_discarded() || !document.contains("streams") || document["streams"].empty()) {
        return -1;
    }
    // nb_read_packets may come as a string or a number; NumberField accepts both.
    return NumberField(document["streams"][0], "nb_read_packets", -1);
}

}  // namespace tarnwick::test
