/*
 * Judges and takes the movie's path, and clears hidden files that earlier runs left beside it.
 * CheckMoviePath maps the entry at a path to a result code, letting only a link or a marked movie
 * through when replacing is allowed. Prepare runs it and picks a hidden name, and Place runs it
 * again inside PlaceFile right before replacing. moviePath_, hiddenPath_ and claim_ are shared
 * state: Prepare sets the paths, Place takes the claim, and Remove drops all of them.
 */
#include "movie/movie_placement.h"

#include <optional>
#include <string_view>

#include "movie/movie_mark.h"
#include "movie/result_codes.h"
#include "platform/file_places.h"
#include "platform/same_file.h"

namespace platform = tarnwick::platform;

namespace {

using platform::HiddenFile;

// What the tool writes under a store's name: nothing yet, or a movie, which starts with its file
// type atom.
bool IsToolsStore(const platform::StoreClaim& claim) {
    char head[8];
    // Bytes 4 to 7 are the first atom's type; a file too short for the read is not taken for a
    // store.
    return claim.Size() == 0 ||
           (claim.Reader()(0, head, sizeof head) && std::string_view(head + 4, 4) == "ftyp");
}

}  // namespace

LeftoverStores ClearLeftoverStores(const std::string& moviePath, const std::string& sourcePath) {
    LeftoverStores found;
    for (const std::string& hidden : platform::HiddenNamesBeside(moviePath, HiddenFile::Store)) {
        if (platform::NamesSameFile(hidden, sourcePath) ||
            platform::HoldsSameContent(hidden, sourcePath)) {
            continue;  // a store left by a killed run is the damaged movie this run reads
        }
        std::unique_ptr<platform::StoreClaim> claim = platform::StoreClaim::TakeLeftOver(hidden);
        // A null claim skips the name, as does a file that is neither empty nor a movie.
        if (!claim || !IsToolsStore(*claim)) {
            continue;
        }
        platform::RemoveFile(hidden);
        claim.reset();  // on Windows the name goes with the last handle
        // A folder the user may not write in keeps it: then it is not said to be removed.
        if (platform::LookUpEntry(hidden) == platform::EntryKind::Missing) {
            found.removed.push_back(hidden);
        }
    }
    // Moved-aside movies are never removed here: one carrying a mark is only named, anything else
    // is passed over.
    for (const std::string& aside :
         platform::HiddenNamesBeside(moviePath, HiddenFile::MovedAside)) {
        const std::unique_ptr<platform::StoreClaim> claim =
            platform::StoreClaim::TakeLeftOver(aside);
        if (claim && CarriesMovieMark(claim->Reader())) {
            found.kept.push_back(aside);
        }
    }
    return found;
}

bool IsMarkedMovie(const std::string& path) {
    return platform::TestRegularFile(path, &CarriesMovieMark);
}

OSErr CheckMoviePath(const std::string& path, bool mayReplace) {
    using platform::EntryKind;
    switch (platform::LookUpEntry(path)) {
        case EntryKind::Missing:
            return noErr;
        case EntryKind::Folder:
            return notAFileErr;
        case EntryKind::Device:
            return deviceNotFileErr;
        case EntryKind::PipeOrSocket:
            return pipeNotFileErr;
        case EntryKind::NameTooLong:
            return bdNamErr;
        case EntryKind::Link:
            // With replacing allowed, a link is accepted as it stands; its target is not judged.
            return mayReplace ? noErr : dupFNErr;
        case EntryKind::File:
            return mayReplace && IsMarkedMovie(path) ? noErr : dupFNErr;
    }
    // A kind outside the cases above is refused like any other file.
    return dupFNErr;
}

OSErr MoviePlacement::Prepare(const std::string& path) {
    if (const OSErr error = CheckMoviePath(path, true); error != noErr) {
        return error;
    }
    const std::optional<std::string> hidden = platform::FreeHiddenNameBeside(path);
    if (!hidden) {
        return dupFNErr;
    }
    // The paths are set only once both checks pass, so a failed Prepare leaves them as they were.
    moviePath_ = path;
    hiddenPath_ = *hidden;
    return noErr;
}

void MoviePlacement::StoreBegins() {
    if (!hiddenPath_.empty()) {
        platform::RemoveIfStopped(hiddenPath_);
    }
}

MoviePlacement::Outcome MoviePlacement::Place(bool mayReplace, OSErr& error) {
    using PlaceOutcome = platform::PlaceResult::Outcome;
    claim_ = platform::StoreClaim::Hold(hiddenPath_);
    const std::string mark = ToolMarkAtom();
    // The mark goes in before the move, so whatever is placed carries it and a later run may
    // replace it; a failed append places nothing.
    error = ResultCodeOf(platform::AppendAndSync(hiddenPath_, mark.data(), mark.size()));
    if (error != noErr) {
        return Outcome::Failed;
    }
    platform::EntryCheck check;
    // Without mayReplace the check stays empty, so nothing at the path is to be replaced.
    if (mayReplace) {
        // The lambda writes error, so a Refused outcome returns the late check's own code, such as
        // notAFileErr.
        check = [&error](const std::string& path) {
            error = CheckMoviePath(path, true);
            return error == noErr;
        };
    }
    const platform::PlaceResult placed = platform::PlaceFile(hiddenPath_, moviePath_, check);
    switch (placed.outcome) {
        case PlaceOutcome::Placed:
            error = noErr;
            return Outcome::Placed;
        case PlaceOutcome::Taken:
            error = dupFNErr;
            return Outcome::Taken;
        case PlaceOutcome::Refused:
            return Outcome::Failed;  // error is the late check's
        case PlaceOutcome::Failed:
            break;
    }
    // A failure without a system code still reports ioErr rather than noErr.
    error = placed.systemError != 0 ? ResultCodeOf(placed.systemError) : ioErr;
    return Outcome::Failed;
}

void MoviePlacement::Remove() {
    if (!hiddenPath_.empty()) {
        platform::RemoveFile(hiddenPath_);
        platform::KeepIfStopped(hiddenPath_);
    }
    claim_.reset();
    // Clearing the hidden path makes a second Remove, such as the destructor's after an earlier
    // call, skip the file steps.
    hiddenPath_.clear();
}
