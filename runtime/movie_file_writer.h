// Writes an open movie as a QuickTime File Format file. A reference movie is 'ftyp', then 'moov'
// with the movie's one video track, whose samples refer to data elsewhere, then an empty 'mdat':
// the file holds no media data of its own. A movie that holds its samples is 'ftyp', an 'mdat'
// with every sample, then 'moov', whose one data reference is the file itself. Every 'moov'
// carries the tool's mark (movie_mark.h).
#pragma once

#include <string>

#include "movie/movie_services.h"
#include "runtime/big_endian.h"
#include "runtime/movie_objects.h"

namespace tarnwick::runtime {

// Streams the movie to sink. moviePath is the absolute path the file will have, from which the
// data references' relative locations are worked out. Nothing is written when the movie cannot
// be stored (a path too long for an alias record, tables too large): the result says why.
OSErr WriteMovieFile(const MovieRecord& movie, const std::string& moviePath, ByteSink& sink);

// Where the samples of a movie that holds them begin: after 'ftyp' and the 16-byte header of the
// 'mdat', whose size is 64 bits wide.
constexpr std::uint64_t kMediaDataStart = 36;

// The head of such a movie's file: 'ftyp', then the header of an 'mdat' of dataSize bytes.
void WriteMediaDataHead(std::uint64_t dataSize, ByteSink& sink);

// The movie atom of such a movie, which follows its media data; as WriteMovieFile, nothing is
// written when the movie cannot be stored.
OSErr WriteMovieAtom(const MovieRecord& movie, const std::string& moviePath, ByteSink& sink);

}  // namespace tarnwick::runtime
