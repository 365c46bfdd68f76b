// The reference movie writer: one video track whose samples point into the damaged source file.
#pragma once

#include <cstdint>

#include "movie/movie_services.h"

class CQuickTimeMovie {
  public:
    // What storing the movie may do to an old movie at its path.
    enum class OldMovie { Replace, Keep };
    // How Close ended. A writer with nothing to store counts as stored.
    enum class StoreResult { Stored, OldMovieKept, Failed };

    CQuickTimeMovie() = default;
    virtual ~CQuickTimeMovie();

    CQuickTimeMovie(const CQuickTimeMovie&) = delete;
    CQuickTimeMovie& operator=(const CQuickTimeMovie&) = delete;

    // Prepares the movie file at path (UTF-8): proves that its folder takes the file and that
    // nothing but an old file stands at the path. Nothing is written before Close.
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

    // Finishes the media, stores the movie in its file and releases everything; runs once. With
    // OldMovie::Keep the movie is stored only where nothing stands at its path: an old movie
    // there stays as it was (OldMovieKept). Failed when it could not be stored (a full disk).
    // The destructor closes an unclosed writer with OldMovie::Keep.
    StoreResult Close(OldMovie oldMovie);

    // Releases everything and stores nothing: whatever stands at the movie's path stays.
    void Discard();

  private:
    bool FillSampleDescription(std::uint16_t width, std::uint16_t height, OSType codecType,
                               const char* compressorName);
    void FinishMedia();
    StoreResult StoreMovie(OldMovie oldMovie);
    OSErr ReopenStorageKeepingOldMovie();
    void CloseStorage();
    void ReleaseMovie();
    void DisposeHandles();

    Media media_ = nullptr;
    Track track_ = nullptr;
    Movie movie_ = nullptr;
    DataHandler dataHandler_ = nullptr;
    Handle outputDataRef_ = nullptr;
    OSType outputDataRefType_ = 0;
    Handle sourceDataRef_ = nullptr;
    Handle sampleDescription_ = nullptr;
};
