// The repair job: one run from QuickTime initialisation to the final report.
#pragma once

#include <cstdint>
#include <optional>

#include "bitstream/vellix_bitstream.h"
#include "movie/quicktime_movie.h"

class StopRequest;

class CMovieRepair {
  public:
    explicit CMovieRepair(MovieKind kind = MovieKind::Reference) : kind_(kind) {}

    CMovieRepair(const CMovieRepair&) = delete;
    CMovieRepair& operator=(const CMovieRepair&) = delete;

    // Rescues the frames of inputPath into a movie of the job's kind at outputPath. width, height
    // and frameRate (fps x 1000) are the command line's; the frame header may override the size.
    void ProcessQT(const char* inputPath, const char* outputPath, std::int32_t width,
                   std::int32_t height, std::int32_t frameRate);

    // Looks frameRate up in the frame-rate table; false and no change when it is not there.
    bool SetFrameRate(std::int32_t frameRate);

    // Searches the frame-header words in data for tag; on success stores its value.
    static bool FindHeaderTag(const unsigned char* data, std::int32_t length, std::uint16_t tag,
                              std::uint16_t* value);

    // True once the run has printed an "ERROR:" line.
    bool ReportedError() const { return reportedError_; }
    // The signal that stopped the scan before its end; 0 when none did.
    int StopSignal() const { return stopSignal_; }
    std::uint16_t TimeScale() const { return timeScale_; }
    std::int32_t SampleDuration() const { return sampleDuration_; }

  private:
    struct TrackSize {
        std::uint16_t width;
        std::uint16_t height;
        bool headerCut;  // the header's size tags were not found where bytes could not be read
    };
    struct FoundFrame {
        FileOffset start = 0;
        FileOffset end = 0;
        FrameType type = 0;
    };
    // The frames the movie refused, reported together after the progress lines.
    struct LeftOutFrames {
        std::int64_t count = 0;
        FileOffset firstStart = 0;
        bool tooLarge = false;  // a frame of 4 GiB or more
        bool movieFull = false;
        bool unreadable = false;  // read again for the copy, and failed
    };

    void Announce(const char* inputPath, const char* outputPath, std::int32_t width,
                  std::int32_t height);
    void RescueFrames(vellix_bitstream& source, const char* inputPath, const char* outputPath,
                      std::int32_t width, std::int32_t height);
    // Scans the source into the movie, which the user may stop; the frames placed, or nothing
    // when the movie's track could not be made.
    std::optional<std::int64_t> ScanIntoMovie(vellix_bitstream& source, CQuickTimeMovie& movie,
                                              const char* inputPath, std::int32_t width,
                                              std::int32_t height, FileOffset sourceSize);
    std::optional<FoundFrame> ScanFirstFrame(vellix_bitstream& source);
    TrackSize ReadTrackSize(vellix_bitstream& source, std::int32_t width, std::int32_t height);
    std::int64_t ReferenceFrames(vellix_bitstream& source, CQuickTimeMovie& movie,
                                 const std::optional<FoundFrame>& first, FileOffset sourceSize,
                                 const StopRequest& stop);
    // Stores the movie and says so when it was not stored; true when it was.
    bool StoreMovie(CQuickTimeMovie& movie, const char* outputPath,
                    CQuickTimeMovie::OldMovie oldMovie);
    // For a movie that copies the frames: false, after an ERROR line, when the movie's folder has
    // clearly too little space for them.
    bool HasRoomForFrames(const CQuickTimeMovie& movie, FileOffset sourceSize,
                          const char* outputPath);
    // Hands one frame to the movie; prints its progress line only when the movie took it. False
    // when the movie can take no more frames, since it is lost (a full disk).
    bool PlaceFrame(CQuickTimeMovie& movie, const FoundFrame& frame, FileOffset sourceSize,
                    std::int64_t& placed, LeftOutFrames& leftOut);
    void ReportLeftOutFrames(const LeftOutFrames& leftOut);
    void ReportNotCreated(const char* outputPath, CQuickTimeMovie::Failure failure);
    void ReportUnreadableBytes(const vellix_bitstream& source, const char* inputPath);
    void ReportStop();
    // Prints an "ERROR:" line and remembers that one was printed.
    __attribute__((format(printf, 2, 3))) void ReportError(const char* format, ...);

    std::uint16_t frameWidth_ = 0;
    std::uint16_t frameHeight_ = 0;
    std::int32_t sampleDuration_ = 1;
    std::uint16_t timeScale_ = 24;
    std::int32_t frameRate_ = 0;
    bool reportedError_ = false;
    MovieKind kind_;
    bool movieLost_ = false;  // a copy could not be written: the movie cannot be stored
    int stopSignal_ = 0;
    FileOffset stoppedAt_ = 0;  // where the scan would have gone on
};
