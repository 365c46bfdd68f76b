// A movie's storage: the path its file will have and, once a sample is copied into the movie,
// the media data file that holds the copies, which becomes the movie's file at that path.
//
// CreateMovieStorage makes one storage with each movie; its data handler and the movie share it.
// The movie keeps its share when that data handler is closed, so a movie stored through a later
// data handler (one made to keep an old movie) still finds its media data. The media data file
// goes when the last of them lets go, and with it every copy, unless the movie was stored.
#pragma once

#include <memory>
#include <string>

#include "movie/movie_services.h"
#include "runtime/media_data_file.h"

namespace tarnwick::runtime {

struct MovieStorage {
    std::string moviePath;                     // absolute
    std::unique_ptr<MediaDataFile> mediaData;  // null until the first sample is copied
};

// The storage's media data, made for the movie's path at the first call. The folder took a file
// when the storage was made: whatever keeps it from taking this one, the movie cannot be written,
// and the error (dskFulErr or ioErr) says so.
OSErr FindMediaData(MovieStorage& storage, MediaDataFile*& mediaData);

}  // namespace tarnwick::runtime
