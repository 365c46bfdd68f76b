// A movie's storage, shared by the movie and its data handler: the path its file will have and,
// once a sample is copied, the media data file that becomes that file. The media data goes with
// the last of them to let go, unless the movie was stored.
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
