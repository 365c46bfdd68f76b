/*
 * Adapts an open file to the shared mark check, which reads through a callback; any read not
 * returning noErr counts as failed.
 */
#include "runtime/movie_mark.h"

namespace tarnwick::runtime {

bool CarriesMovieMark(SourceFile& file) {
    return ::CarriesMovieMark([&file](std::uint64_t offset, char* bytes, std::size_t size) {
        return file.ReadAt(offset, bytes, size) == noErr;
    });
}

}  // namespace tarnwick::runtime
