// The marks that tell a movie of this tool's from any other file (movie/movie_mark.h), looked
// for in a file the runtime has open. The runtime's own mark, a user data item in the movie atom,
// goes into every movie it stores.
#pragma once

#include "movie/movie_mark.h"
#include "runtime/file_system.h"

namespace tarnwick::runtime {

// Whether the file is a QuickTime movie that carries a mark.
bool CarriesMovieMark(SourceFile& file);

}  // namespace tarnwick::runtime
