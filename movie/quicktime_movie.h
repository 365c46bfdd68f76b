// The take writer over the movie services: a video track over the frames of the damaged file and,
// where it holds sound, a sound track for each of its sound tracks over their chunks, referred to
// in place or copied into the movie. The services' result codes stay in here; callers see
// MovieFailure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "movie/movie_placement.h"
#include "movie/movie_services.h"
#include "movie/sample_source.h"
#include "movie/take_writer.h"
#include "sound/sound_format.h"

class CQuickTimeMovie : public TakeWriter {
  public:
    // The take writer's own types, under the names the writer's callers have always used.
    using OldMovie = ::OldMovie;
    using StoreResult = ::StoreResult;

    // A self-contained movie copies the bytes that samples reads (it must outlive the writer);
    // without a source of sample bytes it takes no frame.
    explicit CQuickTimeMovie(MovieKind kind = MovieKind::Reference, SampleSource* samples = nullptr)
        : kind_(kind), samples_(samples) {}
    ~CQuickTimeMovie() override;

    CQuickTimeMovie(const CQuickTimeMovie&) = delete;
    CQuickTimeMovie& operator=(const CQuickTimeMovie&) = delete;

    // Whether a data reference can name the file at path (UTF-8) for as long as the file stays:
    // false when the movie services say none can (a path that means something only to this
    // process, as a descriptor of its own, for a file that has no other). Services that cannot
    // answer at all are left to fail the steps that need them.
    static bool CanReferTo(const char* path);
    // Whether the QuickTime bound now copies samples into a movie: without that, a movie of the
    // kind SelfContained takes no frame.
    static bool CanCopySamples();

    // Prepares the movie file at path (UTF-8): judges, before the movie services are asked for
    // anything, that nothing but an old movie of this tool's (or a link) stands at the path, and
    // has the services make the movie's storage under a fresh hidden name beside it. Nothing
    // reaches the path before Close, which may replace such a movie and nothing else.
    bool CreateMovieFile(const char* path) override;
    LeftoverStores ClearLeftovers(const char* path, const char* sourcePath) override {
        return ClearLeftoverStores(path, sourcePath);
    }

    // Adds the video track, its sample description and its media, which refers to sourcePath.
    bool AddVideoTrack(std::uint16_t width, std::uint16_t height, OSType codecType,
                       const char* compressorName, std::uint16_t timeScale,
                       const char* sourcePath) override;

    // Adds one sample of the bytes [start, end) of the source: a reference to them, or a copy
    // of them for a self-contained movie. Every frame the scanner finds is a key frame, so every
    // sample is a sync sample.
    FramePlacement AddFrame(std::uint64_t start, std::uint64_t end, std::int32_t duration) override;

    // Adds a sound track after the video track and the sound tracks before it: enabled, at full
    // volume, starting with the video at time 0; its media's time scale is the sample rate, and
    // it has a sound description and a data reference to sourcePath of its own. False when the
    // movie services refuse any step, or the format is one no sound description states (bytes a
    // sample other than 2, 3 or 4; float other than 4 bytes): the handles made for it are
    // released at once and it takes no number.
    bool AddSoundTrack(const SoundFormat& format, const char* sourcePath) override;

    // Adds one chunk of sound, the bytes [start, end) of the source, a whole number of sample
    // frames, to the sound track of that number: a reference to them, or a copy for a
    // self-contained movie, which holds the copies in the order they are added, among the frames
    // and the other tracks' chunks. Answers as AddFrame; a chunk of no whole number of sample
    // frames, or for a track no AddSoundTrack gave, is taken by no movie (MovieFull).
    FramePlacement AddSoundChunk(std::size_t track, std::uint64_t start,
                                 std::uint64_t end) override;

    // The bytes free where the movie is to be stored; nothing when the system does not say, or the
    // QuickTime bound has no way to ask.
    std::optional<std::uint64_t> FreeSpace() const override;

    // True when the bytes [start, end) fit one sample: its size field is 32 bits wide.
    static bool FitsOneSample(std::uint64_t start, std::uint64_t end);

    // Finishes the media (the video's, then each sound track's), has the services store the movie
    // under the hidden name, marks it as this tool's, forces it to the disk and moves it to the
    // path (or removes it), and releases everything; runs once. With OldMovie::Keep the movie is
    // stored only where nothing stands at its path: an old movie there stays as it was
    // (OldMovieKept). Failed when it could not be stored (a full disk). The destructor closes an
    // unclosed writer with OldMovie::Keep.
    StoreResult Close(OldMovie oldMovie) override;
    // Releases everything without storing the movie: an old movie of its name stays as it was.
    void Discard() override;

    // Why the last CreateMovieFile or Close failed, or why AddFrame lost the movie, from the
    // movie services' result code (kept in lastError_); the user's words are the app's affair.
    MovieFailure LastFailure() const override;

  private:
    // What a sound track holds of its own: its track, media, data reference to the source and
    // sound description.
    struct SoundTrack {
        Track track = nullptr;
        Media media = nullptr;
        Handle dataRef = nullptr;
        Handle description = nullptr;
        std::uint32_t bytesPerFrame = 0;
    };

    bool FillSampleDescription(std::uint16_t width, std::uint16_t height, OSType codecType,
                               const char* compressorName);
    bool MakeSoundTrack(const SoundFormat& format, const char* sourcePath, SoundTrack& sound);
    FramePlacement AddSamples(Media media, Handle description, SampleReference64Record& record);
    void FinishMedia(Media media, Track track);
    StoreResult StoreMovie(OldMovie oldMovie);
    StoreResult PlaceMovie(OldMovie oldMovie, OSErr& err);
    void RemoveHiddenFile();
    void CloseStorage();
    void ReleaseMovie();
    void DisposeHandles();

    MovieKind kind_;
    SampleSource* samples_;
    // The bytes of a sample to copy, kept from one sample to the next and grown when one is
    // larger: fresh memory for each would be cleared, page by page, every time.
    struct SampleBytes {
        Handle handle = nullptr;
        std::uint32_t size = 0;
    } sampleBytes_;
    Media media_ = nullptr;
    Track track_ = nullptr;
    Movie movie_ = nullptr;
    DataHandler dataHandler_ = nullptr;
    Handle outputDataRef_ = nullptr;
    OSType outputDataRefType_ = 0;
    Handle sourceDataRef_ = nullptr;
    Handle sampleDescription_ = nullptr;
    std::vector<SoundTrack> soundTracks_;  // numbered by their places here
    OSErr lastError_ = noErr;
    MoviePlacement placement_;  // the movie's path, and the hidden name the library writes to
};
