// The two layouts of a stored movie's file, made from the atoms of movie_atoms.h:
// - a reference movie: 'ftyp', 'moov', an empty 'mdat' (its samples lie elsewhere);
// - a movie that holds its samples: 'ftyp', an 'mdat' with every sample, then 'moov', whose one
//   data reference is the file itself.
#pragma once

#include <cstdint>
#include <string>

#include "movie/movie_services.h"
#include "runtime/big_endian.h"
#include "runtime/movie_objects.h"

namespace tarnwick::runtime {

// Streams a reference movie to sink. moviePath is the absolute path the file will have, from
// which the data references' relative locations are worked out.
OSErr WriteMovieFile(const MovieRecord& movie, const std::string& moviePath, ByteSink& sink);

// The head of a movie that holds its samples: 'ftyp', then the header of an 'mdat' of dataSize
// bytes. The header's size is 64 bits wide whatever dataSize is, so that the head keeps its
// length when it is written again over itself with the final size.
void WriteMediaDataHead(std::uint64_t dataSize, ByteSink& sink);

// The movie atom of such a movie, which follows its media data.
OSErr WriteMovieAtom(const MovieRecord& movie, const std::string& moviePath, ByteSink& sink);

}  // namespace tarnwick::runtime
