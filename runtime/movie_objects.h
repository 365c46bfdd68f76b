// Movies, their track and the track's media, as the runtime keeps them while they are open.
//
// A movie holds at most one track and a track at most one media, of type 'vide': that is what
// a movie of this system needs, whether it refers to its samples or holds them. The movie's own
// time scale is its media's, so that no duration is rounded.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "movie/movie_services.h"
#include "runtime/sample_table.h"

namespace tarnwick::runtime {
struct MovieStorage;
}

struct MediaRecord {
    TimeScale timeScale = 0;
    std::vector<std::string> dataReferences;      // absolute paths; index 1 is the first
    std::optional<ImageDescription> description;  // as the caller filled it, native byte order
    tarnwick::runtime::SampleTable samples;
    // The samples were copied into the movie's own media data; a media holds either copies or
    // references, never both.
    bool samplesInMovie = false;
    Track track = nullptr;  // the track that holds the media
};

// One edit: a stretch of the media placed in the track, at rate 1.0.
struct TrackEdit {
    TimeValue mediaTime = 0;
    TimeValue duration = 0;  // in the media's time scale, which is the movie's
};

struct TrackRecord {
    Fixed width = 0;
    Fixed height = 0;
    std::int16_t volume = 0;
    Media media = nullptr;
    std::vector<TrackEdit> edits;
    Movie movie = nullptr;  // the movie that holds the track
};

struct MovieRecord {
    Track track = nullptr;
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

// A new empty movie; null when memory runs out.
Movie NewEmptyMovie();

// The time scale of a new movie, used while it has no media.
constexpr TimeScale kDefaultMovieTimeScale = 600;

}  // namespace tarnwick::runtime
