// Every console line of a repair run, and the exit status the run ends with.
//
// The run tells the report what happens while it happens: the progress lines show the scan
// live. At the end it hands over the outcome, and the report says how the run ended. The lines
// go to standard output, ERROR: lines too. Only the notes on unreadable regions go to standard
// error, so that standard output keeps its lines.
#pragma once

#include <cstdint>
#include <string>

#include "app/repair_outcome.h"
#include "movie/take_writer.h"

class RepairReport {
  public:
    // kind names the movie in the information line.
    explicit RepairReport(MovieKind kind) : kind_(kind) {}

    RepairReport(const RepairReport&) = delete;
    RepairReport& operator=(const RepairReport&) = delete;

    // Before the run: a closed standard descriptor could not be held on the null device. Printed
    // where standard output is open; the run does not start.
    static void NoNullDevice();
    // The input, destination and information lines: the command line's values as given.
    void Opening(const char* inputPath, const char* outputPath, std::int32_t width,
                 std::int32_t height, std::int32_t frameRate);
    // Someone watching a slow card learns that the tool has not hung.
    static void ShowBadRegion(const BadRegion& region);
    // What runs that are gone left beside the movie's path, removed or kept.
    static void LeftoversFound(const LeftoverStores& leftovers);
    void NoFirstFrame();
    // The frame header could not be read, so the movie has the command line's size.
    void HeaderUnreadable(FileOffset headerStart, const char* inputPath);
    void NoTrack();
    // The progress line of a frame the movie took, the number-th.
    void FramePlaced(std::int64_t number, FileOffset start, FileOffset end, FileOffset sourceSize);
    // What the scan left out, could not read, and what stopped it.
    void ScanEnded(const ScanEnd& scan, const char* inputPath);
    // Bytes between the frames that may be sound, whose format could not be told for sure.
    static void NoSoundAdded(const std::string& reason);
    void NoSoundTrack();
    // Stretches of a sound track (numbered from 1 of tracks) that the movie does not hold, when
    // there are any, and silence it lacks.
    void SoundLost(const SoundAdded& sound, std::size_t track, std::size_t tracks);
    // How the run ended: why there is no movie, and the frames stored.
    void Conclude(const RepairOutcome& outcome, const char* inputPath, const char* outputPath);

    // True once an "ERROR:" line was printed.
    bool ReportedError() const { return reportedError_; }
    // 0, or 1 after an ERROR: line. A command line that lacks MOVIE for a device gives 2, as an
    // unknown option does: the run was refused before it began. A scan the user stopped ends as
    // the signal would have ended it, as shells count: 128 + its number.
    int ExitStatus(const RepairOutcome& outcome) const;

  private:
    // The sound line, after the frames', for a stored movie with a sound track.
    void SoundStored(const RepairOutcome& outcome);
    void StoreFailed(const RepairOutcome& outcome, const char* inputPath, const char* outputPath);
    // The could-not-create line, with the reason when the writer could name the failure.
    void NotCreated(const char* outputPath, MovieFailure failure);
    // Prints an "ERROR:" line and remembers that one was printed.
    __attribute__((format(printf, 2, 3))) void Error(const char* format, ...);
    // Prints a line on standard error, after what standard output holds so far: where both go to
    // one file, no line lands inside another.
    __attribute__((format(printf, 1, 2))) static void Notice(const char* format, ...);

    MovieKind kind_;
    bool reportedError_ = false;
};

// What the user is told stands in the movie's way, from the writer's failure; null when the
// failure tells nothing more.
const char* NotCreatedReason(MovieFailure failure);
