// A stand-in for QuickTime.qts built from our runtime that behaves as QuickTime's documentation
// describes the library people have installed: creating storage with createMovieFileDeleteCurFile
// removes what stands at the path at once (documented_storage.cpp), the movie is written at the
// path it is given, no extra routine is declared, and a selector outside the original tool's
// table is answered with an error and recorded, one line each, in the file that
// TARNWICK_SELECTOR_RECORD names.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "movie/extra_routines.h"
#include "movie/movie_services.h"
#include "tests/windows/test_runtime/documented_storage.h"

namespace {

struct Route {
    std::uint32_t selector;
    void* routine;
};

const Route kRoutes[] = {
#define QUICKTIME_ROUTINE(name, selector, words) {selector, reinterpret_cast<void*>(&name)},
#define QTML_ROUTINE(name, selector, words) {selector, reinterpret_cast<void*>(&name)},
#include "movie/movie_service_selectors.h"
#undef QUICKTIME_ROUTINE
#undef QTML_ROUTINE
};

bool IsExtra(std::uint32_t selector) {
    for (const RoutineSelector extra : kExtraRoutines) {
        if (static_cast<std::uint32_t>(extra) == selector) {
            return true;
        }
    }
    return false;
}

void Record(std::uint32_t selector) {
    const char* path = std::getenv("TARNWICK_SELECTOR_RECORD");
    std::FILE* record = path != nullptr ? std::fopen(path, "a") : nullptr;
    if (record != nullptr) {
        std::fprintf(record, "0x%08lX\n", static_cast<unsigned long>(selector));
        std::fclose(record);
    }
}

// Our routine, or the stand-in's own where it behaves otherwise.
void* AsDocumented(void* routine) {
    if (routine == reinterpret_cast<void*>(&CreateMovieStorage)) {
        return reinterpret_cast<void*>(&DocumentedCreateMovieStorage);
    }
    return routine;
}

}  // namespace

extern "C" void* DocumentedRoutine(std::uint32_t selector) {
    if (!IsExtra(selector)) {
        for (const Route& route : kRoutes) {
            if (route.selector == selector) {
                return AsDocumented(route.routine);
            }
        }
    }
    Record(selector);
    return nullptr;
}
