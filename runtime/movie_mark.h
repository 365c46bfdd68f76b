// The mark that tells a movie this runtime stored from any other file: a user data item of the
// tool's own in the movie atom, which the writer puts in every movie it stores. Only such a movie
// is ever replaced by a new one.
#pragma once

#include <string>
#include <string_view>

#include "movie/movie_services.h"
#include "runtime/file_system.h"

namespace tarnwick::runtime {

// The item's type in the movie's 'udta' atom, and all that it holds.
constexpr OSType kMovieMarkType = FourCharCode('T', 'n', 'w', 'k');
constexpr std::string_view kMovieMarkText = "Tarnwick reference movie";

// Whether the file is a QuickTime movie that carries the mark. Reads only atom headers, walked
// by their sizes (64-bit sizes included), and the mark itself: a file of any size costs a few
// small reads, and one of another kind is never read through.
bool CarriesMovieMark(SourceFile& file);

// The same for the regular file at path; false for anything else there (a link is not followed).
bool IsMarkedMovie(const std::string& path);

}  // namespace tarnwick::runtime
