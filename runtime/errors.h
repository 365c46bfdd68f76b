// The OSErr values the runtime answers with, by their QuickTime names (those its callers act on
// are declared with the movie services).
#pragma once

#include "movie/movie_services.h"

namespace tarnwick::runtime {

constexpr OSErr paramErr = -50;       // an argument is out of range
constexpr OSErr memFullErr = -108;    // out of memory
constexpr OSErr nilHandleErr = -109;  // a null or unknown handle
constexpr OSErr invalidMedia = -2008;
constexpr OSErr invalidTrack = -2009;
constexpr OSErr invalidMovie = -2010;
constexpr OSErr invalidDuration = -2014;
constexpr OSErr badDataRefIndex = -2050;
constexpr OSErr invalidComponentID = -3000;

}  // namespace tarnwick::runtime
