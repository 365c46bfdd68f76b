/*
 * Turns the run's events and its final outcome into console lines and an exit status. Every Error
 * call prints on standard output and sets reportedError_, which ExitStatus reads, so the status is
 * only complete once the last line is printed. Notice lines go to standard error, but only after
 * standard output has been flushed. Conclude takes one branch per Ending. Scanned and NoTrack go
 * on to StoreFailed, and Scanned then adds the frame count and the sound lines.
 */
#include "app/repair_report.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <utility>

#include "app/stop_request.h"

namespace {

// The one table from the writer's failure to the user's reason. A failure not here gives the
// could-not-create line without a reason.
struct NotCreatedRow {
    // The failure that NotCreatedReason compares against.
    MovieFailure failure;
    // Shown in parentheses after the path in the could-not-create line.
    const char* reason;
};
// Searched from the top, so if a failure were listed twice, its first row's reason would win.
constexpr NotCreatedRow kNotCreatedReasons[] = {
    {MovieFailure::OtherFile, "a file this tool did not make is there"},
    {MovieFailure::Folder, "a folder is there"},
    {MovieFailure::Device, "a device is there"},
    {MovieFailure::PipeOrSocket, "a pipe or socket is there"},
    {MovieFailure::NameTooLong, "the name is too long for its folder"},
    {MovieFailure::NoFolder, "no such folder"},
    {MovieFailure::NoPermission, "no permission to write there"},
    {MovieFailure::ReadOnly, "the disk is read-only"},
    {MovieFailure::DiskFull, "the disk is full"},
    {MovieFailure::FileTooLarge, "the file grew past the limit this system allows"},
};

// The movie's words in the information line.
const char* MovieWords(MovieKind kind) {
    // Any kind other than SelfContained is worded as a reference movie.
    return kind == MovieKind::SelfContained ? "self-contained movie" : "reference movie";
}

// Percent of the source lying before end, worked out in double so that large offsets keep their
// precision until the final float. For example, end 500 of a 2000-byte source gives 25.0. A zero
// size gives 0 instead of dividing by zero.
float PercentPassed(FileOffset end, FileOffset sourceSize) {
    if (sourceSize == 0) {
        return 0.0f;
    }
    return static_cast<float>(static_cast<double>(end) * 100.0 / static_cast<double>(sourceSize));
}

// The folder part of a path as the user gave it, for messages.
std::string FolderForMessage(const std::string& path) {
    // Both separators count, so paths of either style work.
    const std::size_t separator = path.find_last_of("/\\");
    // A bare name such as "a.mov" lies in the working folder, shown as ".".
    if (separator == std::string::npos) {
        return ".";
    }
    // A separator at 0 keeps the root, so "/a.mov" gives "/" and "out/clips/a.mov" gives
    // "out/clips".
    return separator == 0 ? path.substr(0, 1) : path.substr(0, separator);
}

}  // namespace

const char* NotCreatedReason(MovieFailure failure) {
    for (const NotCreatedRow& row : kNotCreatedReasons) {
        if (row.failure == failure) {
            return row.reason;
        }
    }
    // A failure with no row gets no reason, and NotCreated then prints the line without
    // parentheses.
    return nullptr;
}

void RepairReport::NoNullDevice() {
    // Static and printed with fputs, so no reportedError_ is set: no report exists yet.
    std::fputs("ERROR:  Could not open the null device for a closed standard descriptor\n", stdout);
}

void RepairReport::Opening(const char* inputPath, const char* outputPath, std::int32_t width,
                           std::int32_t height, std::int32_t frameRate) {
    std::printf("Input file: %s\n", inputPath);
    std::printf("Destination file: %s\n", outputPath);
    // frameRate is divided by 1000, so 29970 prints as 29.970000.
    std::printf("Creating %s width: %d height: %d fps: %f\n", MovieWords(kind_), width, height,
                frameRate / 1000.0);
}

void RepairReport::ShowBadRegion(const BadRegion& region) {
    // An end of 0 marks a region still being read around. Any other end closes it as a finished
    // range.
    if (region.end == 0) {
        Notice("Reading around unreadable bytes from file position %" PRId64 "...\n",
               static_cast<std::int64_t>(region.begin));
    } else {
        Notice("Read around unreadable bytes from file position %" PRId64 " to %" PRId64 "\n",
               static_cast<std::int64_t>(region.begin), static_cast<std::int64_t>(region.end));
    }
}

void RepairReport::LeftoversFound(const LeftoverStores& leftovers) {
    const auto listed = [](const std::vector<std::string>& paths) {
        std::string list;
        for (const std::string& path : paths) {
            // Only the first path goes in without ", ", so ["a", "b"] gives "a, b".
            list += (list.empty() ? "" : ", ") + path;
        }
        return list;
    };
    // An empty list prints no line, so a run with no leftovers prints nothing here.
    if (!leftovers.removed.empty()) {
        Notice("Removed the unfinished movies that earlier runs left: %s\n",
               listed(leftovers.removed).c_str());
    }
    if (!leftovers.kept.empty()) {
        Notice("Kept the earlier movies that runs which were stopped had moved aside: %s\n",
               listed(leftovers.kept).c_str());
    }
}

void RepairReport::NoFirstFrame() {
    Error("ERROR:  parsing Vellix bitstream failed\n");
}

void RepairReport::HeaderUnreadable(FileOffset headerStart, const char* inputPath) {
    // Goes through Error, so the run's exit status becomes 1 even though a movie is still made.
    Error("ERROR:  Could not read the frame header at file position %" PRId64
          " of %s: the movie has the command line's size\n",
          static_cast<std::int64_t>(headerStart), inputPath);
}

void RepairReport::NoTrack() {
    Error("ERROR:  Could not video track\n");
}

// Every frame the scanner finds is a key frame, labelled I.
void RepairReport::FramePlaced(std::int64_t number, FileOffset start, FileOffset end,
                               FileOffset sourceSize) {
    // Plain printf: progress never marks an error. The percentage uses the frame's end, not its
    // start.
    std::printf("Frame %" PRId64 " [I frame] at file position %" PRId64 "  %.1f%% complete\n",
                number, static_cast<std::int64_t>(start), PercentPassed(end, sourceSize));
}

// No frame is counted that is not in the movie: those it refused are named here, once. The
// frames in bytes the source would not give up are missing from the movie; the user learns how
// much could not be read and where it begins.
void RepairReport::ScanEnded(const ScanEnd& scan, const char* inputPath) {
    const LeftOutFrames& leftOut = scan.leftOut;
    // With no frames left out, no line is printed at all.
    if (leftOut.count > 0) {
        std::string why;
        // The reasons that apply are joined with " and " in this fixed order, for example "a frame
        // of 4 GiB or more and bytes that could not be read".
        for (const auto& [applies, reason] :
             {std::pair{leftOut.tooLarge, "a frame of 4 GiB or more"},
              std::pair{leftOut.movieFull, "the movie is full"},
              std::pair{leftOut.unreadable, "bytes that could not be read"}}) {
            if (applies) {
                why += (why.empty() ? "" : " and ") + std::string(reason);
            }
        }
        Error("ERROR:  Could not add %" PRId64
              " frames to the movie, first at file position %" PRId64 ": %s\n",
              leftOut.count, static_cast<std::int64_t>(leftOut.firstStart), why.c_str());
    }
    if (scan.unreadableBytes > 0) {
        Error("ERROR:  Could not read %" PRId64 " bytes of %s, first at file position %" PRId64
              "\n",
              static_cast<std::int64_t>(scan.unreadableBytes), inputPath,
              static_cast<std::int64_t>(scan.firstUnreadable));
    }
    // SignalName falls back to "a signal" for any number it does not list.
    if (scan.stopSignal != 0) {
        Error("ERROR:  Stopped at file position %" PRId64 " by %s\n",
              static_cast<std::int64_t>(scan.stoppedAt), StopRequest::SignalName(scan.stopSignal));
    }
}

void RepairReport::NoSoundAdded(const std::string& reason) {
    Notice("Sound: none added: %s\n", reason.c_str());
}

void RepairReport::NoSoundTrack() {
    Error("ERROR:  Could not add the sound track: the movie holds the pictures only\n");
}

namespace {

// How a sound line names the track: not at all where it is the only one.
std::string TrackName(std::size_t track, std::size_t tracks) {
    // The leading space lets the name sit right after "Sound". For example, track 2 of 3 gives
    // "Sound track 2", and the only track gives "Sound".
    return tracks == 1 ? "" : " track " + std::to_string(track);
}

}  // namespace

void RepairReport::SoundLost(const SoundAdded& sound, std::size_t track, std::size_t tracks) {
    const std::string name = TrackName(track, tracks);
    if (sound.lostChunks > 0) {
        Error("ERROR:  Could not add %" PRId64
              " chunks of sound%s to the movie, first at file "
              "position %" PRId64 "\n",
              sound.lostChunks, name.c_str(), static_cast<std::int64_t>(sound.firstLost));
    }
    // Both counts are sample frames turned into seconds by the rate. At 48000 Hz, wanting 24000
    // and placing 0 gives "began 0.500 s" and "starts 0.500 s early".
    if (sound.leadingFrames < sound.leadingWanted) {
        Notice(
            "Sound%s: no silence could be placed before the sound, which began %.3f s after "
            "the first frame: it starts %.3f s early\n",
            name.c_str(), static_cast<double>(sound.leadingWanted) / sound.format.rate,
            static_cast<double>(sound.leadingWanted - sound.leadingFrames) / sound.format.rate);
    }
    // Reported as a Notice, so it does not change the exit status.
    if (sound.runsEarly) {
        Notice(
            "Sound%s: no silence could take the place of the sound lost at file position %" PRId64
            ": the sound after it runs early\n",
            name.c_str(), static_cast<std::int64_t>(sound.firstEarly));
    }
}

void RepairReport::Conclude(const RepairOutcome& outcome, const char* inputPath,
                            const char* outputPath) {
    using Ending = RepairOutcome::Ending;
    // Each case returns after its own lines. Only Scanned goes on to the frame count and the sound
    // lines.
    switch (outcome.ending) {
        case Ending::NoMovieNamed:
            // ExitStatus turns this ending into 2 whatever else was printed.
            Error(
                "ERROR:  %s is a device: name the folder or file for the movie as the fifth "
                "argument (MOVIE)\n",
                inputPath);
            return;
        case Ending::CannotCopy:
            Error(
                "ERROR:  This QuickTime cannot copy frames into a movie: the reference movie can "
                "still be made (without --self-contained)\n");
            return;
        case Ending::NotOpened:
            Error("ERROR:  Could not open: %s\n", inputPath);
            return;
        case Ending::SourceIsStream:
            Error(
                "ERROR:  Could not open: %s (a pipe or socket: the movie refers to frames by their "
                "offset in a file)\n",
                inputPath);
            return;
        case Ending::OutputIsSource:
            Error("ERROR:  Could not create: %s (it is the source)\n", outputPath);
            return;
        case Ending::NotCreated:
            NotCreated(outputPath, outcome.movieFailure);
            return;
        case Ending::NoRoom:
            // The free space is compared with the whole source's size, and the folder is the one
            // FolderForMessage takes from the output path.
            Error("ERROR:  Not enough space for the movie: %" PRIu64
                  " bytes free in %s, the damaged movie holds %" PRIu64 " bytes\n",
                  outcome.freeSpace, FolderForMessage(outputPath).c_str(),
                  static_cast<std::uint64_t>(outcome.sourceSize));
            return;
        case Ending::NoTrack:
            StoreFailed(outcome, inputPath, outputPath);
            return;
        case Ending::Scanned:
            StoreFailed(outcome, inputPath, outputPath);
            // Printed for every scanned run, after any line from StoreFailed.
            std::printf("ProcessQT extracted: %d frames\n",
                        static_cast<std::int32_t>(outcome.framesStored));
            SoundStored(outcome);
            return;
    }
}

// Why the movie was not stored, when it was not: the frames listed above are in no movie.
void RepairReport::StoreFailed(const RepairOutcome& outcome, const char* inputPath,
                               const char* outputPath) {
    using Store = RepairOutcome::Store;
    // NotTried and Stored have nothing to explain, and Failed and MovieLost both show the writer's
    // failure through NotCreated.
    switch (outcome.store) {
        case Store::NotTried:
        case Store::Stored:
            return;
        case Store::OldMovieKept:
            Error("ERROR:  Nothing was stored: %s keeps the earlier movie\n", outputPath);
            return;
        case Store::Failed:
        case Store::MovieLost:
            NotCreated(outputPath, outcome.movieFailure);
            return;
        case Store::SourceChanged:
            Error(
                "ERROR:  %s changed during the run (replaced, or its size changed): no movie "
                "was stored\n",
                inputPath);
            return;
    }
}

// A line a track: its format, its length and chunks, and where it starts when it began after the
// first frame.
void RepairReport::SoundStored(const RepairOutcome& outcome) {
    // Sound lines describe a stored movie only.
    if (outcome.store != RepairOutcome::Store::Stored) {
        return;
    }
    for (std::size_t i = 0; i < outcome.sound.size(); ++i) {
        const SoundAdded& sound = outcome.sound[i];
        // Entries without a track are skipped, but the name still uses i + 1 out of the whole
        // vector, matching the numbering SoundLost was given.
        if (!sound.track) {
            continue;
        }
        const double rate = sound.format.rate;
        // Stays empty unless silence was placed before the sound, so the line then ends right
        // after the chunk count.
        char start[48] = "";
        if (sound.leadingFrames > 0) {
            std::snprintf(start, sizeof start, ", from %.3f s",
                          static_cast<double>(sound.leadingFrames) / rate);
        }
        // The length counts sound and silence together. For example, 96000 + 48000 frames at 48000
        // Hz gives 3.000 s.
        std::printf("Sound%s: %s, %.3f s in %" PRId64 " chunks%s\n",
                    TrackName(i + 1, outcome.sound.size()).c_str(),
                    DescribeSoundFormat(sound.format).c_str(),
                    static_cast<double>(sound.sampleFrames + sound.silentFrames) / rate,
                    sound.chunks, start);
    }
}

int RepairReport::ExitStatus(const RepairOutcome& outcome) const {
    // A stop comes first, even over an earlier error: SIGINT, number 2, gives 130.
    if (outcome.stopSignal != 0) {
        return 128 + outcome.stopSignal;
    }
    if (outcome.ending == RepairOutcome::Ending::NoMovieNamed) {
        return 2;
    }
    // Every ERROR: line, from any method, ends in 1.
    return reportedError_ ? 1 : 0;
}

void RepairReport::NotCreated(const char* outputPath, MovieFailure failure) {
    const char* reason = NotCreatedReason(failure);
    if (reason == nullptr) {
        Error("ERROR:  Could not create: %s\n", outputPath);
    } else {
        Error("ERROR:  Could not create: %s (%s)\n", outputPath, reason);
    }
}

void RepairReport::Error(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    // ERROR: lines go to standard output, in order with the progress lines.
    std::vprintf(format, arguments);
    va_end(arguments);
    // Set after printing, so ExitStatus sees every error printed so far.
    reportedError_ = true;
}

void RepairReport::Notice(const char* format, ...) {
    // Flushing first puts the standard-output lines already buffered ahead of this one when both
    // streams go to one file.
    std::fflush(stdout);
    std::va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stderr, format, arguments);
    va_end(arguments);
}
