#include "tests/support/tool_runs.h"

#include <gtest/gtest.h>

#include <fstream>
#include <utility>

#include "tests/support/file_snapshot.h"
#include "tests/support/temp_files.h"

namespace tarnwick::test {

namespace fs = std::filesystem;

std::vector<Frame> GenerateDamagedMovie(const fs::path& movie,
                                        const std::vector<std::string>& options) {
    const fs::path manifest = movie.string() + ".frames";
    std::vector<std::string> command = {TARNWICK_GENERATOR, movie.string(), "--manifest",
                                        manifest.string()};
    command.insert(command.end(), options.begin(), options.end());
    EXPECT_EQ(RunProgram(command).exitCode, 0);
    std::vector<Frame> frames;
    std::ifstream in(manifest);
    for (Frame f{}; in >> f.start >> f.end;) {
        frames.push_back(f);
    }
    fs::remove(manifest);
    return frames;
}

namespace {

// Runs a command from folder and comes back.
ProgramResult RunIn(const fs::path& folder, const std::vector<std::string>& command) {
    const fs::path previousFolder = fs::current_path();
    fs::current_path(folder);
    const ProgramResult result = RunProgram(command);
    fs::current_path(previousFolder);
    return result;
}

ProgramResult RunCheckingSource(const fs::path& folder, std::vector<std::string> arguments,
                                const std::vector<std::string>& launcher, const fs::path& source) {
    const FileSnapshot before = TakeSnapshot(source);
    arguments.insert(arguments.begin(), TARNWICK_TOOL);
    arguments.insert(arguments.begin(), launcher.begin(), launcher.end());
    const ProgramResult result = RunIn(folder, arguments);

    const FileSnapshot after = TakeSnapshot(source);
    EXPECT_TRUE(before == after) << "the tool changed its source " << source
                                 << "\nbefore: " << before.Describe()
                                 << "\nafter:  " << after.Describe();
    return result;
}

}  // namespace

ProgramResult RunGenerator(const fs::path& folder, const std::vector<std::string>& arguments) {
    std::vector<std::string> command = {TARNWICK_GENERATOR};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return RunIn(folder, command);
}

ProgramResult RunTool(const fs::path& folder, std::vector<std::string> arguments,
                      const std::vector<std::string>& launcher) {
    const fs::path source =
        arguments.size() >= 4 ? folder / PathFromUtf8(arguments[3]) : fs::path();
    return RunCheckingSource(folder, std::move(arguments), launcher, source);
}

ProgramResult RunToolOnServedSource(const fs::path& folder, std::vector<std::string> arguments,
                                    const fs::path& storedSource) {
    return RunCheckingSource(folder, std::move(arguments), {}, storedSource);
}

}  // namespace tarnwick::test
