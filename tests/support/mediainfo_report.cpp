#include "tests/support/mediainfo_report.h"

#include <nlohmann/json.hpp>

#include "tests/support/run_program.h"
#include "tests/support/temp_files.h"

namespace tarnwick::test {

MediainfoSource FindSourceWithMediainfo(const std::filesystem::path& movie) {
    using nlohmann::json;
    MediainfoSource report;
    const ProgramResult run = RunProgram({"mediainfo", "--Output=JSON", Utf8FromPath(movie)});
    report.output = run.output;
    const json document = json::parse(run.output, nullptr, false);
    if (run.exitCode != 0 || document.is_discarded() || !document.contains("media")) {
        return report;
    }
    for (const auto& track : document["media"].value("track", json::array())) {
        if (track.value("@type", "") == "Video") {
            // Fields mediainfo has no column for stand under "extra".
            const json extra = track.value("extra", json::object());
            report.ok = true;
            report.source = extra.value("Source", "");
            report.found = !report.source.empty() && extra.value("Source_Info", "") != "Missing";
            return report;
        }
    }
    return report;
}

}  // namespace tarnwick::test
