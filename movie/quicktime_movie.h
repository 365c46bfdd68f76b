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

    // Why the movie file could not be created or stored, as far as the movie services say.
    enum class Failure {
        None,
        Unknown,
        NotAMovieOfOurs,  // a file that this tool did not make has the movie's name
        Folder,
        Device,
        PipeOrSocket,
        NameTooLong,  // for the folder's file system
        NoSuchFolder,
        NoPermission,
        ReadOnlyDisk,
        DiskFull,
    };

    // Whether a data reference can name the file at path (UTF-8) for as long as the file stays:
    // false when the movie services say none can (a path that means something only to this
    // process, as a descriptor of its own, for a file that has no other). Services that cannot
    // answer at all are left to fail the steps that need them.
    static bool CanReferTo(const char* path);

    // Creates the movie file at path (UTF-8). The movie replaces an old one of this tool's, when
    // it is stored, and nothing else.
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

    // Why the last CreateMovieFile or Close failed.
    Failure LastFailure() const { return lastFailure_; }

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
    Failure lastFailure_ = Failure::None;
};
