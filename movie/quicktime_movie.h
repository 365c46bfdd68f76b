// The reference movie writer: one video track whose samples point into the damaged source file.
#pragma once

#include <cstdint>

#include "movie/movie_services.h"

class CQuickTimeMovie {
  public:
    CQuickTimeMovie() = default;
    virtual ~CQuickTimeMovie();

    CQuickTimeMovie(const CQuickTimeMovie&) = delete;
    CQuickTimeMovie& operator=(const CQuickTimeMovie&) = delete;

    // Creates the movie file at path (UTF-8), replacing an old one when the movie is stored.
    bool CreateMovieFile(const char* path);

    // Adds the video track, its sample description and its media, which refers to sourcePath.
    bool AddVideoTrack(std::uint16_t width, std::uint16_t height, OSType codecType,
                       const char* compressorName, std::uint16_t timeScale, const char* sourcePath);

    // Adds one sample that refers to the bytes [start, end) of the source. False when the movie
    // refuses it: a frame of 4 GiB or more, or a movie whose duration is full.
    bool AddFrameReference(std::uint64_t start, std::uint64_t end, std::int32_t frameType,
                           std::int32_t duration);

    // True when the bytes [start, end) fit one sample: its size field is 32 bits wide.
    static bool FitsOneSample(std::uint64_t start, std::uint64_t end);

    // Finishes the media, stores the movie in its file and releases everything; runs once.
    // False when there was a movie to store and it could not be stored (a full disk, say).
    bool Close();

  private:
    bool FillSampleDescription(std::uint16_t width, std::uint16_t height, OSType codecType,
                               const char* compressorName);
    void FinishMedia();
    bool StoreMovie();
    void DisposeHandles();

    Media media_ = nullptr;
    Track track_ = nullptr;
    Movie movie_ = nullptr;
    DataHandler dataHandler_ = nullptr;
    Handle outputDataRef_ = nullptr;
    Handle sourceDataRef_ = nullptr;
    Handle sampleDescription_ = nullptr;
};
