// The repair job: one run from QuickTime initialisation to the final report.
#pragma once

#include <cstdint>
#include <optional>

#include "bitstream/vellix_bitstream.h"
#include "movie/quicktime_movie.h"

class CMovieRepair {
  public:
    CMovieRepair() = default;

    CMovieRepair(const CMovieRepair&) = delete;
    CMovieRepair& operator=(const CMovieRepair&) = delete;

    // Rescues the frames of inputPath into a reference movie at outputPath. width, height and
    // frameRate (fps x 1000) are the command line's; the frame header may override the size.
    void ProcessQT(const char* inputPath, const char* outputPath, std::int32_t width,
                   std::int32_t height, std::int32_t frameRate);

    // Looks frameRate up in the frame-rate table; false and no change when it is not there.
    bool SetFrameRate(std::int32_t frameRate);

    // Searches the frame-header words in data for tag; on success stores its value.
    static bool FindHeaderTag(const unsigned char* data, std::int32_t length, std::uint16_t tag,
                              std::uint16_t* value);

    // True once the run has printed an "ERROR:" line.
    bool ReportedError() const { return reportedError_; }
    std::uint16_t TimeScale() const { return timeScale_; }
    std::int32_t SampleDuration() const { return sampleDuration_; }

  private:
    struct TrackSize {
        std::uint16_t width;
        std::uint16_t height;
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
    };

    void Announce(const char* inputPath, const char* outputPath, std::int32_t width,
                  std::int32_t height);
    void RescueFrames(vellix_bitstream& source, const char* inputPath, const char* outputPath,
                      std::int32_t width, std::int32_t height);
    std::optional<FoundFrame> ScanFirstFrame(vellix_bitstream& source);
    TrackSize ReadTrackSize(vellix_bitstream& source, std::int32_t width, std::int32_t height);
    std::int64_t ReferenceFrames(vellix_bitstream& source, CQuickTimeMovie& movie,
                                 const std::optional<FoundFrame>& first, FileOffset sourceSize);
    // Hands one frame to the movie; prints its progress line only when the movie took it.
    void PlaceFrame(CQuickTimeMovie& movie, const FoundFrame& frame, FileOffset sourceSize,
                    std::int64_t& placed, LeftOutFrames& leftOut);
    void ReportLeftOutFrames(const LeftOutFrames& leftOut);
    void ReportNotCreated(const char* outputPath, CQuickTimeMovie::Failure failure);
    void ReportUnreadableBytes(const vellix_bitstream& source, const char* inputPath);
    // Prints an "ERROR:" line and remembers that one was printed.
    __attribute__((format(printf, 2, 3))) void ReportError(const char* format, ...);

    std::uint16_t frameWidth_ = 0;
    std::uint16_t frameHeight_ = 0;
    std::int32_t sampleDuration_ = 1;
    std::uint16_t timeScale_ = 24;
    std::int32_t frameRate_ = 0;
    bool reportedError_ = false;
};
