// A take: the frames of one recording, the sound between them, and the movie they make at the
// take's own output path. It consumes what the scan finds and writes its movie through a
// TakeWriter only; every console line is the RepairReport's.
//
// Phases:
//   1. Prepare: the movie's file (never the source itself), and for a movie that copies the
//      frames, room for them;
//   2. Begin: the frame size from the opening frames, and the video track;
//   3. the frames, one by one as the scan hands them (a frame the movie refuses holds no time of
//      its own: the next one placed lasts for both), with the bytes between them logged where
//      sound is searched for;
//   4. Finish: how the scan ended, the sound beside the frames, and the movie stored or given up.
// What the take came to is its Outcome.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/command_line.h"
#include "app/frame_scan.h"
#include "app/repair_outcome.h"
#include "app/repair_report.h"
#include "bitstream/vellix_bitstream.h"
#include "movie/take_writer.h"
#include "sound/sound_search.h"
#include "sound/stretch_log.h"

// What the run gives a take: the movie's kind, the command line's frame size (a storable size in
// the frame header overrides it), the frame rate as the movie's time scale and a frame's duration,
// and what becomes of the sound.
struct TakeSettings {
    MovieKind kind = MovieKind::Reference;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint16_t timeScale = 24;
    std::int32_t sampleDuration = 1;
    SoundChoice soundChoice = SoundChoice::Search;
    std::optional<SoundFormat> statedSound;
};

class Take : public FrameConsumer {
  public:
    Take(TakeWriter& writer, RepairReport& report, vellix_bitstream& source, const char* sourcePath,
         const char* outputPath, TakeSettings settings);

    Take(const Take&) = delete;
    Take& operator=(const Take&) = delete;

    // False when the movie cannot be made: the output is the source, its file could not be
    // prepared, or its folder has clearly too little room for the copies. The outcome says which.
    bool Prepare();
    // False when the video track could not be made.
    bool Begin(const OpeningFrames& opening);
    FrameTaken TakeFrame(const FoundFrame& frame, FileOffset stretchStart) override;
    void TakeLastStretch(FileOffset start, FileOffset end) override;
    // After a scan that ran; scan tells how it ended (its left-out frames are the take's).
    void Finish(ScanEnd scan);
    // After Begin failed: the movie is stored as it is, and keeps an old movie of its name.
    void FinishWithoutTrack();

    const RepairOutcome& Outcome() const { return outcome_; }
    const std::string& OutputPath() const { return outputPath_; }

  private:
    bool HasRoomForFrames();
    void SetFrameSize(const OpeningFrames& opening);
    FrameTaken PlaceFrame(const FoundFrame& frame);
    void LeaveOut(const FoundFrame& frame, FramePlacement placement);
    void AddSound();
    void PlaceSound(const FoundSound& sound);
    // False when the movie was lost (a full disk).
    bool PlaceSoundTrack(const FoundSound& sound, std::size_t track);
    // The frames found so far: placed, or left out of the movie.
    std::uint32_t FramesTaken() const;
    void StoreMovie(OldMovie oldMovie);

    TakeWriter& writer_;
    RepairReport& report_;
    vellix_bitstream& source_;
    std::string sourcePath_;
    std::string outputPath_;
    TakeSettings settings_;
    std::uint16_t width_ = 0;
    std::uint16_t height_ = 0;
    // The bytes between frames, logged only where the sound is searched for.
    StretchLog stretches_;
    std::int64_t placed_ = 0;
    std::int64_t framesSincePlaced_ = 0;  // left out since the last frame placed
    LeftOutFrames leftOut_;
    bool movieLost_ = false;  // a copy could not be written: the movie cannot be stored
    RepairOutcome outcome_;
};
