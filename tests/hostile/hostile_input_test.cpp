// Runs the built tool on inputs a damaged disk or a careless user can hand it: a movie cut at any
// byte, frames around the 4 GiB line of a sparse file, sources that are no files, and outputs it
// cannot write. Every run checks the source is left as it was (RunTool).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/ffprobe_report.h"
#include "tests/support/repair_expectations.h"
#include "tests/support/temp_files.h"
#include "tests/support/tool_runs.h"

namespace {

namespace fs = std::filesystem;
using namespace tarnwick::test;

const std::vector<std::string> kSize = {"2048", "1152", "25000"};

constexpr const char* kDeviceWithoutMovie =
    "ERROR:  %s is a device: name the folder or file for the movie as the fifth argument "
    "(MOVIE)\n";

// A read-only loop device over a file, detached when it goes; no path, and why, where none can be
// set up (losetup needs the superuser).
struct LoopDevice {
    explicit LoopDevice(const fs::path& file) {
        const ProgramResult set =
            RunProgramKeepingErrors({"losetup", "--find", "--show", "--read-only", file.string()});
        if (set.exitCode != 0 || set.output.empty()) {
            why = set.exitCode == -1 ? "losetup missing" : set.errors;
            return;
        }
        path = set.output.substr(0, set.output.find('\n'));
    }
    ~LoopDevice() {
        if (!path.empty()) {
            RunProgram({"losetup", "--detach", path});
        }
    }
    LoopDevice(const LoopDevice&) = delete;
    LoopDevice& operator=(const LoopDevice&) = delete;

    std::string path;
    std::string why;
};

// The files a run of the tool opens, one strace line each ("openat(AT_FDCWD, \"...\", O_RDONLY)");
// none where strace cannot trace here.
std::optional<std::vector<std::string>> OpenCalls(const fs::path& folder,
                                                  const std::vector<std::string>& arguments) {
    if (RunProgram({"strace", "-o", "/dev/null", "true"}).exitCode != 0) {
        return std::nullopt;
    }
    const TempDir traces;
    const fs::path log = traces / "strace.log";
    RunTool(folder, arguments,
            {"strace", "-f", "-qq", "-e", "trace=open,openat,creat", "-o", log.string()});
    const std::vector<std::uint8_t> bytes = ReadFileBytes(log);
    std::istringstream lines(std::string(bytes.begin(), bytes.end()));
    std::vector<std::string> calls;
    for (std::string line; std::getline(lines, line);) {
        calls.push_back(line);
    }
    return calls;
}

std::vector<std::string> Arguments(const std::string& source) {
    std::vector<std::string> arguments = kSize;
    arguments.push_back(source);
    return arguments;
}

// The generator writes each frame's header as: start word, a counted tag with its one payload
// word, tag 20 (width 960), tag 21 (height 544). The header read after the first frame finds the
// size once the second frame's first 20 bytes are in the file.
constexpr std::uint64_t kHeaderSizeEnd = 20;

TEST(HostileInput, AMovieCutAtEveryByteGivesTheFramesThatAreWhole) {
    TempDir dir;
    const fs::path whole = dir / "whole.mov";
    const std::vector<Frame> frames =
        GenerateDamagedMovie(whole, {"--frames", "3", "--frame-bytes", "36", "--junk-bytes", "8"});
    const std::vector<std::uint8_t> bytes = ReadFileBytes(whole);
    ASSERT_EQ(frames.size(), 3u);

    for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        WriteFileBytes(dir / "take.mov", {bytes.begin(), bytes.begin() + cut});
        // Each cut makes a movie of its own: a run without a frame keeps an earlier movie.
        fs::remove(dir / "take-new.mov");
        std::vector<Frame> whole_frames;
        for (const Frame& frame : frames) {
            if (frame.end <= cut) {
                whole_frames.push_back(frame);
            }
        }
        const bool headerSize = whole_frames.size() >= 1 && cut >= frames[1].start + kHeaderSizeEnd;
        const int width = headerSize ? 1920 : 2048;
        const int height = headerSize ? 1080 : 1152;
        const std::string error =
            whole_frames.empty() ? "ERROR:  parsing Vellix bitstream failed\n" : "";

        const ProgramResult run = RunTool(dir.path(), Arguments("take.mov"));
        EXPECT_EQ(run.exitCode, whole_frames.empty() ? 1 : 0);
        EXPECT_EQ(run.output, Opening("take.mov", "take-new.mov", 2048, 1152, 25.0) + error +
                                  Progress(whole_frames, cut));
        ExpectMovieOfFrames(dir / "take-new.mov", dir / "take.mov", whole_frames, width, height,
                            "1/25", 1);
    }
}

// The second frame starts below 4 GiB and ends above it; the frames after it lie wholly above.
TEST(HostileInput, AFrameAcrossThe4GiBLineIsReferencedWhole) {
    TempDir dir;
    const fs::path source = dir / "take.mov";
    const std::uint64_t line = std::uint64_t{1} << 32;
    // The damaged movie's opening (28 bytes), the first frame and the zeros after it come first.
    const std::uint64_t gap = line - 20000 - 28 - 40000 - 100;
    const std::vector<Frame> frames =
        GenerateDamagedMovie(source, {"--gap-before", std::to_string(gap), "--frames", "3",
                                      "--frame-bytes", "40000", "--junk-bytes", "100"});
    ASSERT_EQ(frames.size(), 3u);
    ASSERT_LT(frames[1].start, line);
    ASSERT_GT(frames[1].end, line);
    ASSERT_GT(frames[2].start, line);

    const ProgramResult run = RunTool(dir.path(), Arguments("take.mov"));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, Opening("take.mov", "take-new.mov", 2048, 1152, 25.0) +
                              Progress(frames, fs::file_size(source)));
    ExpectMovieOfFrames(dir / "take-new.mov", source, frames, 1920, 1080, "1/25", 1);
}

// Two frames merge into one of more than 4 GiB when damage destroyed the end signature between
// them; the movie's 32-bit sample size cannot describe it. It is left out and said so, no frame is
// counted that is not in the movie, and the frame after it shows for its time as well.
TEST(HostileInput, AFrameOf4GiBOrMoreIsLeftOutAndReported) {
    TempDir dir;
    const fs::path source = dir / "take.mov";
    const std::vector<std::uint8_t> start = {0, 1, 0, 9};
    const std::vector<std::uint8_t> end = {0, 4, 0x0C, 0x0C, 0, 0x18, 0, 0};
    const std::uint64_t hugeStart = 16;
    const std::uint64_t hugeEnd = hugeStart + 4 + (std::uint64_t{1} << 32) + 8;
    {
        std::ofstream out(source, std::ios::binary);
        const auto put = [&](std::uint64_t at, const std::vector<std::uint8_t>& bytes) {
            out.seekp(static_cast<std::streamoff>(at));
            out.write(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<std::streamsize>(bytes.size()));
        };
        put(0, start);  // a whole frame: start word, one word, end signature
        put(12 - 4, {7, 7, 7, 7});
        put(8, end);
        put(hugeStart, start);  // a start word, then a hole of 4 GiB
        put(hugeEnd - 8, end);
        put(hugeEnd, start);  // a whole frame after it
        put(hugeEnd + 4, {7, 7, 7, 7});
        put(hugeEnd + 8, end);
    }
    // The frame after it holds its time: the pictures after it keep theirs.
    const std::vector<Frame> placed = {{0, 16}, {hugeEnd, hugeEnd + 16, 1}};
    const std::uint64_t size = fs::file_size(source);

    // A self-contained movie cannot hold it either: it would be one sample.
    for (const bool selfContained : {false, true}) {
        SCOPED_TRACE(selfContained ? "self-contained movie" : "reference movie");
        std::vector<std::string> arguments = Arguments("take.mov");
        if (selfContained) {
            arguments.push_back("--self-contained");
        }
        const ProgramResult run = RunTool(dir.path(), arguments);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.output, Opening("take.mov", "take-new.mov", 2048, 1152, 25.0, selfContained) +
                                  ProgressLines(placed, size) +
                                  "ERROR:  Could not add 1 frames to the movie, first at file "
                                  "position 16: a frame of 4 GiB or more\n" +
                                  Report(placed.size()));
        const auto expect = selfContained ? ExpectSelfContainedMovieOfFrames : ExpectMovieOfFrames;
        expect(dir / "take-new.mov", source, placed, 2048, 1152, "1/25", 1);
    }
}

// A console that goes away early, here a pipe whose reader stops after three lines, never stops
// the rescue: the movie is stored whole and the exit status is the rescue's.
TEST(HostileInput, AConsoleClosedEarlyDoesNotStopTheRescue) {
    TempDir dir;
    const std::vector<Frame> frames = GenerateDamagedMovie(
        dir / "take.mov", {"--frames", "5000", "--frame-bytes", "36", "--junk-bytes", "0"});
    const std::vector<std::string> headOnly = {"bash", "-c",
                                               "\"$0\" \"$@\" | head -n 3; exit ${PIPESTATUS[0]}"};

    const ProgramResult run = RunTool(dir.path(), Arguments("take.mov"), headOnly);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, Opening("take.mov", "take-new.mov", 2048, 1152, 25.0));
    EXPECT_EQ(CountPackets(dir / "take-new.mov"), static_cast<std::int64_t>(frames.size()));
}

// A source that is no file to scan: a named pipe would block the open until a writer came, and
// holds no frame a movie could refer to by its offset; a link to itself leads nowhere. (A device
// is refused with ADeviceAsTheSourceNeedsMovie's rows.)
TEST(HostileInput, ASourceThatIsNoFileIsRefusedWithoutWaiting) {
    struct Case {
        const char* what;
        void (*make)(const fs::path& source);
        const char* reason;  // after the could-not-open line's path
    };
    const Case cases[] = {
        {"named pipe", [](const fs::path& source) { ASSERT_EQ(mkfifo(source.c_str(), 0644), 0); },
         " (a pipe or socket: the movie refers to frames by their offset in a file)"},
        {"link to itself",
         [](const fs::path& source) { fs::create_symlink(source.filename(), source); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        c.make(dir / "take.mov");
        const ProgramResult run = RunTool(dir.path(), Arguments("take.mov"));
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.output, Opening("take.mov", "take-new.mov", 2048, 1152, 25.0) +
                                  "ERROR:  Could not open: take.mov" + c.reason + "\n");
        EXPECT_EQ(EntryNames(dir.path()), std::set<std::string>{"take.mov"});
    }
}

// Started by a service or cron with standard descriptors closed, the tool holds them on the null
// device before it opens anything: otherwise its source and its movie would take their numbers,
// and its progress lines (more than stdout's buffer here) would be written into the movie.
TEST(HostileInput, ClosedStandardDescriptorsNeverReceiveTheConsole) {
    struct Case {
        const char* what;
        const char* closing;  // the shell's redirections
    };
    const Case cases[] = {
        {"standard input and output closed", "<&- >&-"},
        {"all three closed", "<&- >&- 2>&-"},
        {"standard output closed", ">&-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::vector<Frame> frames = GenerateDamagedMovie(
            dir / "take.mov", {"--frames", "300", "--frame-bytes", "36", "--junk-bytes", "8"});
        const std::vector<std::string> closed = {"sh", "-c",
                                                 std::string("exec \"$0\" \"$@\" ") + c.closing};
        std::vector<std::string> arguments = Arguments("take.mov");
        arguments.insert(arguments.begin(), "-s");

        const ProgramResult run = RunTool(dir.path(), arguments, closed);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.output, "");
        const std::vector<std::uint8_t> movie = ReadFileBytes(dir / "take-new.mov");
        EXPECT_EQ(std::string(movie.begin(), movie.end()).find("[I frame]"), std::string::npos);
        ExpectSelfContainedMovieOfFrames(dir / "take-new.mov", dir / "take.mov", frames, 1920, 1080,
                                         "1/25", 1);
    }
}

// A device as the source, without MOVIE, would get its movie among the system's device files
// (gone at the next start, and referring to a device whose name may then lead elsewhere): the run
// is refused before anything is opened, as a command line that lacks an argument. With MOVIE a
// device is a source like a file; a character device is no disk, and cannot be opened as one.
TEST(HostileInput, ADeviceAsTheSourceNeedsMovie) {
    struct Case {
        const char* what;
        const char* device;
        bool throughLink;  // named through a link in the folder, "take.mov"
        bool movieNamed;   // MOVIE names the folder "out"
    };
    const Case cases[] = {
        {"the null device", "/dev/null", false, false},
        {"an endless device", "/dev/zero", false, false},
        {"a link to an endless device", "/dev/zero", true, false},
        {"a link to an endless device, MOVIE named", "/dev/zero", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        fs::create_directory(dir / "out");
        std::string source = c.device;
        if (c.throughLink) {
            fs::create_symlink(c.device, dir / "take.mov");
            source = "take.mov";
        }
        std::vector<std::string> arguments = Arguments(source);
        if (c.movieNamed) {
            arguments.push_back("out");
        }
        const fs::path beside =
            c.throughLink ? dir / "take-new.mov" : fs::path(std::string(c.device) + "-new.mov");

        const ProgramResult run = RunTool(dir.path(), arguments);
        if (c.movieNamed) {
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_EQ(run.output, Opening(source, "out/take-new.mov", 2048, 1152, 25.0) +
                                      "ERROR:  Could not open: take.mov\n");
        } else {
            EXPECT_EQ(run.exitCode, 2);
            EXPECT_EQ(run.output, Line(kDeviceWithoutMovie, source.c_str()));
            // Only the program's libraries are opened, and only to be read.
            for (const std::string& call :
                 OpenCalls(dir.path(), arguments).value_or(std::vector<std::string>{})) {
                EXPECT_EQ(call.find(source), std::string::npos) << call;
                for (const char* writing : {"O_WRONLY", "O_RDWR", "O_CREAT", "creat("}) {
                    EXPECT_EQ(call.find(writing), std::string::npos) << call;
                }
            }
        }
        const std::set<std::string> folder =
            c.throughLink ? std::set<std::string>{"out", "take.mov"} : std::set<std::string>{"out"};
        EXPECT_EQ(EntryNames(dir.path()), folder);
        EXPECT_TRUE(EntryNames(dir / "out").empty());
        EXPECT_FALSE(fs::exists(beside)) << beside << " was made";
        fs::remove(beside);
    }
}

// A disk (a loop device over a damaged movie) is a source like a file once MOVIE says where the
// movie goes; without MOVIE it is refused and nothing is made in /dev.
TEST(HostileInput, ADiskAsTheSourceIsRescuedIntoMovie) {
    TempDir dir;
    const fs::path image = dir / "card.img";
    const std::vector<Frame> frames = GenerateDamagedMovie(image, {"--frames", "20"});
    // A loop device holds whole sectors of its file.
    fs::resize_file(image, (fs::file_size(image) + 511) / 512 * 512);
    const LoopDevice disk(image);
    if (disk.path.empty()) {
        GTEST_SKIP() << "no loop device here (losetup needs the superuser): " << disk.why;
    }
    fs::create_directory(dir / "out");
    const fs::path beside = disk.path + "-new.mov";

    const ProgramResult refused = RunTool(dir.path(), Arguments(disk.path));
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_EQ(refused.output, Line(kDeviceWithoutMovie, disk.path.c_str()));
    EXPECT_FALSE(fs::exists(beside)) << beside << " was made";
    fs::remove(beside);

    std::vector<std::string> arguments = Arguments(disk.path);
    arguments.push_back("out");
    const std::string movie = "out/" + fs::path(disk.path).filename().string() + "-new.mov";
    const ProgramResult run = RunTool(dir.path(), arguments);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output,
              Opening(disk.path, movie, 2048, 1152, 25.0) + Progress(frames, fs::file_size(image)));
    ExpectMovieOfFrames(dir / movie, disk.path, frames, 1920, 1080, "1/25", 1);
    EXPECT_FALSE(fs::exists(beside)) << beside << " was made";
}

// Outputs the file system will not make: a folder where the movie should go (it is kept as it
// is), and a name that "-new.mov" makes longer than a file name may be. Both are found before the
// scan.
TEST(HostileInput, AnOutputThatCannotBeMadeIsReported) {
    struct Case {
        const char* what;
        std::string source;
        std::string output;
        bool folderAtOutput;
        const char* reason;
    };
    const std::string longName(248, 'a');  // 255 bytes at most in a name
    const std::string longStem(251, 'a');
    const Case cases[] = {
        {"a folder at the output path", "take.mov", "take-new.mov", true, "a folder is there"},
        {"an output name too long", longName, longName + "-new.mov", false,
         "the name is too long for its folder"},
        {"a stem of 251 bytes", longStem + ".mov", longStem + "-new.mov", false,
         "the name is too long for its folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        // The generator's list of frames takes a longer name than the source.
        GenerateDamagedMovie(dir / "generated.mov", {"--frames", "3"});
        fs::rename(dir / "generated.mov", dir / c.source);
        std::set<std::string> entries = {c.source};
        if (c.folderAtOutput) {
            fs::create_directory(dir / c.output);
            WriteFileText(dir / c.output / "keep.txt", "kept");
            entries.insert(c.output);
        }

        const ProgramResult run = RunTool(dir.path(), Arguments(c.source));
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.output,
                  Opening(c.source, c.output, 2048, 1152, 25.0) +
                      Line("ERROR:  Could not create: %s (%s)\n", c.output.c_str(), c.reason));
        EXPECT_EQ(EntryNames(dir.path()), entries);
        if (c.folderAtOutput) {
            EXPECT_EQ(EntryNames(dir / c.output), std::set<std::string>{"keep.txt"});
        }
    }
}

// A file that may not grow as large as the movie while it is stored: files may grow to 512 bytes
// only, too little for the movie, and writing past that fails as on a full disk (the signal it
// would raise is ignored already, here by the shell) and says why. The report counts the frames of
// the stored movie: none. (file_size_limit_test has the limit's own cases.)
TEST(HostileInput, AMovieThatCannotBeStoredIsReportedAndTheOldOneKept) {
    TempDir dir;
    const std::vector<Frame> frames = GenerateDamagedMovie(dir / "take.mov", {"--frames", "4"});
    const std::vector<std::uint8_t> oldMovie = StoreOldMovie(dir / "take-new.mov");
    const std::vector<std::string> fullDisk = {"sh", "-c",
                                               "trap '' XFSZ; ulimit -f 1; exec \"$0\" \"$@\""};

    const ProgramResult run = RunTool(dir.path(), Arguments("take.mov"), fullDisk);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output, Opening("take.mov", "take-new.mov", 2048, 1152, 25.0) +
                              ProgressLines(frames, fs::file_size(dir / "take.mov")) +
                              "ERROR:  Could not create: take-new.mov (the file grew past the "
                              "limit this system allows)\n" +
                              Report(0));
    EXPECT_EQ(ReadFileBytes(dir / "take-new.mov"), oldMovie);
    EXPECT_EQ(EntryNames(dir.path()), (std::set<std::string>{"take.mov", "take-new.mov"}));
}

// The command that runs the rest of its command line as an ordinary user: none is needed when the
// tests already run as one.
std::vector<std::string> OrdinaryUserLauncher() {
    if (geteuid() != 0) {
        return {};
    }
    return {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
}

// Permissions bind only an ordinary user, so the tool runs as one (as nobody under the
// superuser).
TEST(HostileInput, FoldersAndFilesWithoutPermissionAreReported) {
    const std::vector<std::string> launcher = OrdinaryUserLauncher();
    {
        TempDir probe;
        fs::permissions(probe.path(), fs::perms::others_read | fs::perms::others_exec,
                        fs::perm_options::add);
        if (RunTool(probe.path(), {}, launcher).exitCode != 0) {
            GTEST_SKIP() << "the tool cannot be run as an ordinary user here (setpriv missing, or "
                            "the build folder is closed to other users)";
        }
    }
    struct Case {
        const char* what;
        fs::perms folder;  // for everyone
        fs::perms source;  // for everyone
        const char* error;
    };
    const fs::perms readable =
        fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    const fs::perms traversable =
        readable | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    const Case cases[] = {
        {"an output folder that cannot be written", traversable, readable,
         "ERROR:  Could not create: take-new.mov (no permission to write there)\n"},
        {"a source that cannot be read", fs::perms::all, fs::perms::none,
         "ERROR:  Could not open: take.mov\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const fs::path folder = dir / "clips";
        fs::create_directory(folder);
        GenerateDamagedMovie(folder / "take.mov", {"--frames", "3"});
        fs::permissions(dir.path(), fs::perms::others_read | fs::perms::others_exec,
                        fs::perm_options::add);
        fs::permissions(folder / "take.mov", c.source);
        fs::permissions(folder, c.folder);

        const ProgramResult run = RunTool(folder, Arguments("take.mov"), launcher);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.output, Opening("take.mov", "take-new.mov", 2048, 1152, 25.0) + c.error);
        EXPECT_EQ(EntryNames(folder), std::set<std::string>{"take.mov"});
    }
}

}  // namespace
