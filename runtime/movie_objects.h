// Movies, their tracks and the tracks' media, as the runtime keeps them while they are open.
//
// A track holds at most one media, of a kind the runtime admits (media_kinds.h: video, sound,
// timecode): that is what a movie of this system needs, whether it refers to its samples or holds
// them. The movie's own time scale is its first track's media's, so that no duration of the video
// is rounded.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "movie/movie_services.h"
#include "runtime/sample_table.h"
#include "runtime/sound_chunks.h"

namespace tarnwick::runtime {
struct MovieStorage;
}

// A timecode media's description: its fields, then the source's name as the caller laid it out.
struct TimeCodeMediaDescription : TimeCodeDescription {
    std::string sourceName;
};

// A media's sample description, as the caller filled it, native byte order.
using MediaDescription =
    std::variant<ImageDescription, SoundDescription, SoundDescriptionV2, TimeCodeMediaDescription>;

struct MediaRecord {
    OSType type = VideoMediaType;
    TimeScale timeScale = 0;
    std::vector<std::string> dataReferences;  // absolute paths; index 1 is the first
    std::optional<MediaDescription> description;
    // Which of the two its kind keeps (media_kinds.h).
    tarnwick::runtime::SampleTable samples;      // a sample per record: video, timecode
    tarnwick::runtime::SoundChunks soundChunks;  // chunks of sample frames: sound
    // The samples were copied into the movie's own media data; a media holds either copies or
    // references, never both.
    bool samplesInMovie = false;
    Track track = nullptr;  // the track that holds the media
};

// One edit: a stretch of the media placed in the track, at rate 1.0.
struct TrackEdit {
    TimeValue mediaTime = 0;
    TimeValue duration = 0;  // in the media's time scale
};

// A track that another track refers to, and how ('tmcd': the timecode of the referring track).
struct TrackReference {
    OSType type = 0;
    Track track = nullptr;
};

struct TrackRecord {
    Fixed width = 0;
    Fixed height = 0;
    std::int16_t volume = 0;
    Media media = nullptr;
    std::vector<TrackEdit> edits;
    std::vector<TrackReference> references;  // in the order they were made
    Movie movie = nullptr;                   // the movie that holds the track
};

struct MovieRecord {
    std::vector<Track> tracks;  // in the order they were made
    // The storage the movie was made with, which holds its path and its own media data; null
    // while the movie has no storage (movie_storage.h).
    std::shared_ptr<tarnwick::runtime::MovieStorage> storage;
};

namespace tarnwick::runtime {

// The live objects behind references, or null for an unknown reference.
MovieRecord* FindMovie(Movie movie);
TrackRecord* FindTrack(Track track);
MediaRecord* FindMedia(Media media);

// The movie that holds a media, or null.
MovieRecord* FindMovieOfMedia(const MediaRecord& media);

// How many sample frames or samples the media holds, in its time scale.
std::int64_t MediaDuration(const MediaRecord& media);

// The bytes of one sample frame a sound description states, or 0 when it states none that a
// media can hold: 16-bit samples in version 0, packets of one frame in version 2. 0 for an image
// description.
std::uint32_t BytesPerFrame(const SoundDescription& description);
std::uint32_t BytesPerFrame(const SoundDescriptionV2& description);
std::uint32_t BytesPerFrame(const MediaDescription& description);

// A duration in a media's time scale as the movie's, rounded up so that no sample is cut.
std::int64_t InMovieTimeScale(std::int64_t duration, TimeScale mediaTimeScale,
                              TimeScale movieTimeScale);

// The time scale of the movie: its first track's media's, or the default while it has none.
TimeScale MovieTimeScale(const MovieRecord& movie);
// A track's length in the movie's time scale: the sum of its edits, each rounded up so that no
// sample is cut.
std::int64_t TrackDurationInMovie(const TrackRecord& track, TimeScale movieTimeScale);

// A new empty movie; null when memory runs out.
Movie NewEmptyMovie();

// Makes track refer to refTrack in the way type names ('tmcd': refTrack holds the track's
// timecode); both must be tracks of one movie. A reference to a track stored without a media is
// left out of the stored movie. invalidTrack for an unknown track, paramErr for tracks of two
// movies or for the track itself.
OSErr ReferToTrack(Track track, Track refTrack, OSType type);

// The time scale of a new movie, used while it has no media.
constexpr TimeScale kDefaultMovieTimeScale = 600;

}  // namespace tarnwick::runtime
