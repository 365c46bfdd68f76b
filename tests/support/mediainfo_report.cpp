/*
 * Runs mediainfo with JSON output and picks the first track of type "Video".
 * FindSourceWithMediainfo reads the track's source from its "extra" object, and
 * IdentifyWithMediainfo reads its format, counts and source.
 */
#include "tests/support/mediainfo_report.h"

#include <nlohmann/json.hpp>
#include <optional>

#include "tests/support/run_program.h"
#include "tests/support/temp_files.h"

namespace tarnwick::test {
namespace {

using nlohmann::json;

// The video track of what mediainfo prints for the movie; output gets the text it printed.
std::optional<json> VideoTrack(const std::filesystem::path& movie, std::string& output) {
    const ProgramResult run = RunProgram({"mediainfo", "--Output=JSON", Utf8FromPath(movie)});
    // The output is set before any check, so failure messages can show it.
    output = run.output;
    const json document = json::parse(run.output, nullptr, false);
    if (run.exitCode != 0 || document.is_discarded() || !document.contains("media")) {
        return std::nullopt;
    }
    for (const auto& track : document["media"].value("track", json::array())) {
        // Only the first Video track is used; every other track is skipped.
        if (track.value("@type", "") == "Video") {
            return track;
        }
    }
    return std::nullopt;
}

// mediainfo prints these numbers as strings: "250" gives 250, and an empty or missing field gives
// -1.
std::int64_t NumberText(const json& track, const char* name) {
    const std::string text = track.value(name, "");
    return text.empty() ? -1 : std::stoll(text);
}

}  // namespace

MediainfoSource FindSourceWithMediainfo(const std::filesystem::path& movie) {
    MediainfoSource report;
    const std::optional<json> track = VideoTrack(movie, report.output);
    if (!track) {
        return report;
    }
    // Fields mediainfo has no column for stand under "extra".
    const json extra = track->value("extra", json::object());
    report.ok = true;
    report.source = extra.value("Source", "");
    // found needs a non-empty source whose Source_Info is not "Missing".
    report.found = !report.source.empty() && extra.value("Source_Info", "") != "Missing";
    return report;
}

MediainfoVideo IdentifyWithMediainfo(const std::filesystem::path& movie) {
    MediainfoVideo report;
    const std::optional<json> track = VideoTrack(movie, report.output);
    if (!track) {
        return report;
    }
    report.ok = true;
    report.format = track->value("Format", "");
    report.frameCount = NumberText(*track, "FrameCount");
    report.streamSize = NumberText(*track, "StreamSize");
    // Empty when the track has no extra object or no Source in it.
    report.source = track->value("extra", json::object()).value("Source", "");
    return report;
}

}  // namespace tarnwick::test
