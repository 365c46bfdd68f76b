// The one table from the movie services' result codes to the writer's failures.
#pragma once

#include "movie/movie_services.h"
#include "movie/take_writer.h"

// MovieFailure::None for noErr; MovieFailure::Unknown for a code the table does not hold.
MovieFailure MovieFailureOf(OSErr error);
