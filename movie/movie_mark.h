// The marks that tell a movie this tool made from any other file: a top-level 'free' atom holding
// kToolMarkText, appended to every movie the tool makes, or (movies of earlier versions) a user
// data item of our runtime's in the movie atom. Only a marked movie, or a link, is ever replaced.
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
