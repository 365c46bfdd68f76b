// How the tool's movie takes its path: the one unit that judges what stands there and that ever
// replaces anything, whatever library answers the movie services. Its steps:
// 1. Prepare: judge the path (CheckMoviePath) and choose a hidden name beside it that nothing
//    holds; the movie services write the movie there and only there.
// 2. StoreBegins: from here a stop signal that ends the process removes the hidden file.
// 3. Place: claim the hidden file (no other run then takes it for one that a killed run left),
//    append the tool's mark, force the file to the disk, and take the path, replacing only the
//    entry judged again right before (platform::PlaceFile), or nothing at all.
// 4. Remove: what is still at the hidden name was not placed, and goes.
#pragma once

#include <memory>
#include <string>

#include "movie/movie_services.h"
#include "movie/take_writer.h"
#include "platform/store_claims.h"

// Whether the regular file at path is a movie that carries a mark of this tool's
// (CarriesMovieMark); false for anything else there (a link is not followed).
bool IsMarkedMovie(const std::string& path);

// What may stand at the movie's path: nothing, or, where the caller lets the movie replace an
// old one, a movie this tool made (known by its mark, never by its name) or a link (replaced
// itself, never followed). noErr, or what stands there: notAFileErr, deviceNotFileErr,
// pipeNotFileErr, bdNamErr for a name too long for its folder, dupFNErr for any other file.
OSErr CheckMoviePath(const std::string& path, bool mayReplace);

// Clears what runs that are gone left beside the movie's path (UTF-8) under the hidden names of
// the tool's, where no run claims them: a store (empty, or a QuickTime movie) is removed, since
// the old movie it was to replace is still at the path or moved aside; an old movie of the tool's
// moved aside is kept, and named. Anything else is left alone, unmentioned, and so is the source
// at sourcePath, however it is reached.
LeftoverStores ClearLeftoverStores(const std::string& moviePath, const std::string& sourcePath);

class MoviePlacement {
  public:
    // How Place ended.
    enum class Outcome {
        Placed,
        Taken,   // something stands at the path that may not be replaced: dupFNErr
        Failed,  // the reason is the result code
    };

    MoviePlacement() = default;
    ~MoviePlacement() { Remove(); }
    MoviePlacement(const MoviePlacement&) = delete;
    MoviePlacement& operator=(const MoviePlacement&) = delete;

    // Judges the path (UTF-8) and chooses the hidden name; noErr, why the path is refused, or
    // dupFNErr when no free hidden name was found.
    OSErr Prepare(const std::string& path);
    // Where the movie services are to write the movie; empty before Prepare and after Remove.
    const std::string& HiddenPath() const { return hiddenPath_; }

    void StoreBegins();
    // Marks the stored movie, forces it to the disk and gives it the path; error is the result
    // code (noErr when placed).
    Outcome Place(bool mayReplace, OSErr& error);
    void Remove();

  private:
    std::string moviePath_;
    std::string hiddenPath_;
    std::unique_ptr<tarnwick::platform::StoreClaim> claim_;
};
