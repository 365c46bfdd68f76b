// What only the documented stand-in does over our runtime's storage: as QuickTime's documentation
// says of the library people have installed, creating movie storage with
// createMovieFileDeleteCurFile removes what stands at the path at once. Everything else is our
// runtime's own CreateMovieStorage, which then makes the movie's file at that path.
#pragma once

#include "movie/movie_services.h"

extern "C" OSErr DocumentedCreateMovieStorage(Handle dataRef, OSType dataRefType, OSType creator,
                                              ScriptCode scriptTag,
                                              std::int32_t createMovieFileFlags,
                                              DataHandler* outDataHandler, Movie* newmovie);
