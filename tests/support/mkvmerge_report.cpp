/*
 * Runs mkvmerge -J and lists the type, codec and pixel dimensions of each track, with an empty
 * string for any field that is missing.
 */
#include "tests/support/mkvmerge_report.h"

#include <nlohmann/json.hpp>

#include "tests/support/run_program.h"
#include "tests/support/temp_files.h"

namespace tarnwick::test {

IdentifyReport IdentifyWithMkvmerge(const std::filesystem::path& movie) {
    using nlohmann::json;
    IdentifyReport report;
    const ProgramResult run = RunProgram({"mkvmerge", "-J", Utf8FromPath(movie)});
    report.output = run.output;
    const json document = json::parse(run.output, nullptr, false);
    // The output is already saved, so failure messages can show it.
    if (run.exitCode != 0 || document.is_discarded()) {
        return report;
    }
    for (const auto& track : document.value("tracks", json::array())) {
        report.tracks.push_back(
            {track.value("type", ""), track.value("codec", ""),
             track.value("properties", json::object()).value("pixel_dimensions", "")});
    }
    // ok is set only after every track has been read.
    report.ok = true;
    return report;
}

}  // namespace tarnwick::test
