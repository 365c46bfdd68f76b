// The repair job: one run from QuickTime initialisation to the final report.
//
// The job opens the source, makes the take and its movie writer, and hands the take what the
// scan finds; the take stores its movie or gives it up. What came of it is a RepairOutcome. Every
// console line, and the exit status, is the RepairReport's.
#pragma once

#include <cstdint>
#include <optional>

#include "app/command_line.h"
#include "app/repair_outcome.h"
#include "app/repair_report.h"
#include "app/take.h"
#include "bitstream/vellix_bitstream.h"
#include "movie/take_writer.h"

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
    // a name that may lead elsewhere after the next start. So is a name through the process's
    // descriptors (/dev/stdin), beside which no movie can stay.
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
    RepairOutcome Run(const char* inputPath, const char* outputPath, std::int32_t width,
                      std::int32_t height);
    // One take of the whole source, whose movie goes to outputPath.
    RepairOutcome RescueTake(vellix_bitstream& source, const char* inputPath,
                             const char* outputPath, std::int32_t width, std::int32_t height);
    // Hands what the scan finds to the take, which the user may stop, and has the take finish.
    void ScanInto(vellix_bitstream& source, Take& take);
    TakeSettings SettingsOfTake(std::int32_t width, std::int32_t height) const;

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
