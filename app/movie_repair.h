// The repair job: one run from QuickTime initialisation to the final report.
//
// The job decides: it opens the source, scans it into the movie and stores the movie, or gives
// the movie up. What it decided comes out as a RepairOutcome. Every console line, and the exit
// status, is the RepairReport's.
#pragma once

#include <cstdint>
#include <optional>

#include "app/command_line.h"
#include "app/repair_outcome.h"
#include "app/repair_report.h"
#include "bitstream/vellix_bitstream.h"
#include "movie/quicktime_movie.h"
#include "sound/sound_search.h"
#include "sound/stretch_log.h"

class StopRequest;

class CMovieRepair {
  public:
    explicit CMovieRepair(MovieKind kind = MovieKind::Reference) : kind_(kind), report_(kind) {}

    CMovieRepair(const CMovieRepair&) = delete;
    CMovieRepair& operator=(const CMovieRepair&) = delete;

    // Rescues the frames of inputPath into a movie of the job's kind at outputPath. width, height
    // and frameRate (fps x 1000) are the command line's; the frame header may override the size.
    void ProcessQT(const char* inputPath, const char* outputPath, std::int32_t width,
                   std::int32_t height, std::int32_t frameRate);

    // Looks frameRate up in the frame-rate table; false and no change when it is not there.
    bool SetFrameRate(std::int32_t frameRate);
    // Whether the command line named the movie's place (MOVIE). Without it a device is refused as
    // the source: the movie would land among the system's device files, and refer to a device by
    // a name that may lead elsewhere after the next start.
    void SetMovieNamed(bool named) { movieNamed_ = named; }
    // What becomes of the take's sound: searched for (the default), stated, or left out.
    void SetSound(SoundChoice choice, const std::optional<SoundFormat>& stated) {
        soundChoice_ = choice;
        statedSound_ = stated;
    }
    // Whether a long unreadable run is tried piece by piece instead of probed (--thorough).
    void SetThorough(bool thorough) { thorough_ = thorough; }

    // True once the run has printed an "ERROR:" line.
    bool ReportedError() const { return report_.ReportedError(); }
    // What the process returns after the run.
    int ExitStatus() const { return report_.ExitStatus(outcome_); }
    std::uint16_t TimeScale() const { return timeScale_; }
    std::int32_t SampleDuration() const { return sampleDuration_; }

  private:
    struct TrackSize {
        std::uint16_t width;
        std::uint16_t height;
        bool headerCut;  // the header's size tags were not found where bytes could not be read
        FileOffset headerStart;
    };
    struct FoundFrame {
        FileOffset start = 0;
        FileOffset end = 0;
        FrameType type = 0;
    };
    // What a scan into the movie placed, and how it ended.
    struct ScannedFrames {
        std::int64_t placed = 0;
        std::int64_t framesSincePlaced = 0;  // left out since the last frame placed
        bool movieLost = false;    // a copy could not be written: the movie cannot be stored
        bool copyStopped = false;  // the user stopped a frame's copy from a failing card
        ScanEnd end;
    };
    // The first two frames: the second's header gives the frame size.
    struct OpeningFrames {
        std::optional<FoundFrame> first;
        std::optional<FoundFrame> second;
    };

    RepairOutcome Run(const char* inputPath, const char* outputPath, std::int32_t width,
                      std::int32_t height);
    RepairOutcome RescueFrames(vellix_bitstream& source, const char* inputPath,
                               const char* outputPath, std::int32_t width, std::int32_t height);
    // Scans the source into the movie, which the user may stop; nothing when the movie's track
    // could not be made.
    std::optional<ScannedFrames> ScanIntoMovie(vellix_bitstream& source, CQuickTimeMovie& movie,
                                               const char* inputPath, std::int32_t width,
                                               std::int32_t height, FileOffset sourceSize,
                                               StretchLog* stretches);
    OpeningFrames ScanOpeningFrames(vellix_bitstream& source);
    TrackSize ReadTrackSize(vellix_bitstream& source, const OpeningFrames& opening,
                            std::int32_t width, std::int32_t height);
    ScannedFrames PlaceFrames(vellix_bitstream& source, CQuickTimeMovie& movie,
                              const OpeningFrames& opening, FileOffset sourceSize,
                              const StopRequest& stop, StretchLog* stretches);
    // Adds the take's sound, told from the bytes between its frames, beside the pictures.
    void AddSound(const vellix_bitstream& source, CQuickTimeMovie& movie,
                  const StretchLog& stretches, const char* inputPath, const ScannedFrames& scanned,
                  RepairOutcome& outcome);
    // Stores the movie; the outcome says whether it was stored, and why not.
    void StoreMovie(CQuickTimeMovie& movie, CQuickTimeMovie::OldMovie oldMovie,
                    RepairOutcome& outcome);
    // For a movie that copies the frames: false when the movie's folder has clearly too little
    // space for them; the outcome holds the free space.
    bool HasRoomForFrames(const CQuickTimeMovie& movie, RepairOutcome& outcome);
    // Hands one frame to the movie; shows its progress line only when the movie took it. False
    // when the movie can take no more frames, since it is lost (a full disk).
    bool PlaceFrame(CQuickTimeMovie& movie, const FoundFrame& frame, FileOffset sourceSize,
                    ScannedFrames& scanned);

    std::int32_t sampleDuration_ = 1;
    std::uint16_t timeScale_ = 24;
    std::int32_t frameRate_ = 0;
    bool movieNamed_ = false;
    bool thorough_ = false;
    SoundChoice soundChoice_ = SoundChoice::Search;
    std::optional<SoundFormat> statedSound_;
    MovieKind kind_;
    RepairReport report_;
    RepairOutcome outcome_;
};
