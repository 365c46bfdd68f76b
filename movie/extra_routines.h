// The routines beyond those the original tool called, and the one question asked before calling
// one: does the QuickTime bound serve it? Our QuickTime.qts lists them in a named export
// (kExtraRoutinesExport); a library without it serves none; natively our runtime serves all.
#pragma once

#include <cstdint>

// Every routine's selector by the routine's name, from the one list of selectors.
enum class RoutineSelector : std::uint32_t {
#define QUICKTIME_ROUTINE(name, selector, words) name = selector,
#define QTML_ROUTINE(name, selector, words) name = selector,
#include "movie/movie_service_selectors.h"
#undef QUICKTIME_ROUTINE
#undef QTML_ROUTINE
};

// The extra routines: the free-space check and the copy of --self-contained.
inline constexpr RoutineSelector kExtraRoutines[] = {
    RoutineSelector::DataHGetFreeSpace64,
    RoutineSelector::AddMediaSample,
};

// The export of a QuickTime.qts that lists the extra routines it serves.
inline constexpr char kExtraRoutinesExport[] = "QuickTimeExtraRoutines";

// Whether the QuickTime bound now serves the extra routine: natively always; on Windows only
// when the bound library declares it.
bool ServesExtraRoutine(RoutineSelector routine);
