/*
 * Removes whatever stands at the data reference's path, but only when createMovieFileDeleteCurFile
 * is set and FindDataReferencePath yields a path. It then hands every call, with its arguments
 * unchanged, to the runtime's CreateMovieStorage and returns that call's answer.
 */
#include "tests/windows/test_runtime/documented_storage.h"

#include <optional>
#include <string>

#include "platform/file_places.h"
#include "runtime/data_references.h"

extern "C" OSErr DocumentedCreateMovieStorage(Handle dataRef, OSType dataRefType, OSType creator,
                                              ScriptCode scriptTag,
                                              std::int32_t createMovieFileFlags,
                                              DataHandler* outDataHandler, Movie* newmovie) {
    if ((createMovieFileFlags & createMovieFileDeleteCurFile) != 0) {
        const std::optional<std::string> path =
            tarnwick::runtime::FindDataReferencePath(dataRef, dataRefType);
        if (path) {
            // RemoveFile's outcome is not checked, so a missing file does not stop the creation.
            tarnwick::platform::RemoveFile(*path);
        }
    }
    return CreateMovieStorage(dataRef, dataRefType, creator, scriptTag, createMovieFileFlags,
                              outDataHandler, newmovie);
}
