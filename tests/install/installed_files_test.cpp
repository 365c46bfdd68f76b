// What `cmake --install` gives a user: the tool in bin/ and its manual page in share/man/man1/
// under the prefix, the page readable with man and groff without a warning and naming every
// option that --help names.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/temp_files.h"
#include "tests/support/tool_runs.h"

namespace {

namespace fs = std::filesystem;
using namespace tarnwick::test;

const fs::path kManPage = "share/man/man1/tarnwick.1";

// One install of the build into a fresh prefix, shared by the suite.
class InstalledFiles : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        prefix_ = std::make_unique<TempDir>();
        install_ = RunProgramKeepingErrors(
            {TARNWICK_CMAKE, "--install", TARNWICK_BUILD_DIR, "--prefix", prefix_->path()});
    }
    static void TearDownTestSuite() { prefix_.reset(); }

    void SetUp() override {
        ASSERT_EQ(install_.exitCode, 0) << install_.output << install_.errors;
        ASSERT_EQ(install_.errors, "");
    }

    static fs::path Installed(const fs::path& file) { return prefix_->path() / file; }

    static std::unique_ptr<TempDir> prefix_;
    static ProgramResult install_;
};

std::unique_ptr<TempDir> InstalledFiles::prefix_;
ProgramResult InstalledFiles::install_;

// Shows the page as man does on a console of the given width, in plain ASCII, warning of what
// troff finds amiss.
std::vector<std::string> ManCommand(const fs::path& page, int width) {
    return {"env",        "LC_ALL=C",   "MANWIDTH=" + std::to_string(width), "man", "-l",
            "--warnings", page.string()};
}

// The options a help text lists: its lines that begin, after spaces, with "-", up to the first
// two spaces, split at ", ".
std::vector<std::string> OptionsListedIn(const std::string& help) {
    std::vector<std::string> options;
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t start = line.find_first_not_of(' ');
        if (start == std::string::npos || line[start] != '-') {
            continue;
        }
        std::istringstream names(line.substr(start, line.find("  ", start) - start));
        for (std::string name; std::getline(names, name, ',');) {
            options.push_back(name.substr(name.find_first_not_of(' ')));
        }
    }
    return options;
}

// A section of a rendered page: from its heading to the next heading (a line not indented).
std::string SectionOf(const std::string& page, const std::string& heading) {
    const std::size_t start = page.find("\n" + heading + "\n");
    if (start == std::string::npos) {
        return {};
    }
    std::size_t end = start + heading.size() + 2;
    while (end < page.size() && (page[end] == ' ' || page[end] == '\n')) {
        end = page.find('\n', end);
        end = end == std::string::npos ? page.size() : end + 1;
    }
    return page.substr(start, end - start);
}

// Whether text names option as a word of its own.
bool NamesOption(const std::string& text, const std::string& option) {
    for (std::size_t at = text.find(" " + option); at != std::string::npos;
         at = text.find(" " + option, at + 1)) {
        const std::size_t after = at + 1 + option.size();
        if (after == text.size() || std::string(",\n ").find(text[after]) != std::string::npos) {
            return true;
        }
    }
    return false;
}

TEST_F(InstalledFiles, TheToolAndItsManPageLieWhereUsersLook) {
    struct Case {
        const char* name;
        fs::path installed;
        fs::path built;
        bool executable;
    };
    const Case cases[] = {
        {"Tool", "bin/tarnwick", TARNWICK_TOOL_FILE, true},
        {"ManPage", kManPage, TARNWICK_MAN_PAGE, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(fs::is_regular_file(Installed(c.installed)));
        EXPECT_EQ(ReadFileBytes(Installed(c.installed)), ReadFileBytes(c.built));
        const fs::perms executableByAll =
            fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
        const fs::perms permissions = fs::status(Installed(c.installed)).permissions();
        EXPECT_EQ((permissions & executableByAll) == executableByAll, c.executable);
        EXPECT_NE(permissions & fs::perms::others_read, fs::perms::none);
    }
}

TEST_F(InstalledFiles, TheManPageRendersWithoutAWarning) {
    struct Case {
        const char* name;
        const char* program;
        std::vector<std::string> command;
    };
    const fs::path page = Installed(kManPage);
    const Case cases[] = {
        {"ManOnAnEightyColumnConsole", "man", ManCommand(page, 80)},
        {"GroffWithAllWarnings", "groff", {"groff", "-man", "-ww", "-z", page.string()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (RunProgramKeepingErrors({c.program, "--version"}).exitCode != 0) {
            GTEST_SKIP() << c.program << " is missing (Debian man-db, groff-base)";
        }
        const ProgramResult render = RunProgramKeepingErrors(c.command);
        EXPECT_EQ(render.exitCode, 0);
        EXPECT_EQ(render.errors, "");
    }
}

TEST_F(InstalledFiles, TheManPageNamesEveryOptionTheHelpLists) {
    if (RunProgramKeepingErrors({"man", "--version"}).exitCode != 0) {
        GTEST_SKIP() << "man is missing (Debian man-db)";
    }
    const TempDir folder;
    const ProgramResult help = RunTool(folder.path(), {"--help"});
    const std::vector<std::string> options = OptionsListedIn(help.output);
    EXPECT_EQ(options.size(), 9u) << help.output;
    // Wide enough that no option is broken across lines.
    const ProgramResult page = RunProgramKeepingErrors(ManCommand(Installed(kManPage), 200));
    ASSERT_EQ(page.exitCode, 0);
    EXPECT_NE(page.output.find("tarnwick - rescue the frames"), std::string::npos) << page.output;
    const std::string listed = SectionOf(page.output, "OPTIONS");
    for (const std::string& option : options) {
        EXPECT_TRUE(NamesOption(listed, option)) << option << " in\n" << listed;
    }
}

}  // namespace
