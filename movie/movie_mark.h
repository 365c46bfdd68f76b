// The marks that tell a movie this tool made from any other file: only such a movie, or a link,
// is ever replaced by a new one (CheckMoviePath, movie/movie_placement.h).
//
// The tool marks every movie it makes itself, whatever library wrote it: a top-level 'free' atom
// after the movie's other atoms that holds kToolMarkText (every reader skips a 'free' atom).
// Movies of earlier versions carry our runtime's mark instead, a user data item of its own in the
// movie atom, which nothing writes any more; either mark is recognised.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "movie/movie_services.h"
#include "platform/file_reads.h"

// Earlier movies' mark: the item's type in the movie's 'udta' atom, and all that it holds.
constexpr OSType kMovieMarkType = FourCharCode('T', 'n', 'w', 'k');
constexpr std::string_view kMovieMarkText = "Tarnwick reference movie";

// The tool's mark: the body of the 'free' atom it appends.
constexpr std::string_view kToolMarkText = "Tarnwick made this movie";

// The bytes of the tool's mark, as appended to a complete movie.
std::string ToolMarkAtom();

// Whether the file is a QuickTime movie that carries either mark. Reads only atom headers,
// walked by their sizes (64-bit sizes included), and the mark itself: a file of any size costs a
// few small reads, and one of another kind is never read through.
bool CarriesMovieMark(const tarnwick::platform::ReadAllAtFunction& read);
