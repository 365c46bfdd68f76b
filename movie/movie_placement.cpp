#include "movie/movie_placement.h"

#include <optional>

#include "movie/movie_mark.h"
#include "movie/result_codes.h"
#include "platform/file_places.h"

namespace platform = tarnwick::platform;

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
            return mayReplace ? noErr : dupFNErr;
        case EntryKind::File:
            return mayReplace && IsMarkedMovie(path) ? noErr : dupFNErr;
    }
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
    const std::string mark = ToolMarkAtom();
    error = ResultCodeOf(platform::AppendAndSync(hiddenPath_, mark.data(), mark.size()));
    if (error != noErr) {
        return Outcome::Failed;
    }
    platform::EntryCheck check;
    if (mayReplace) {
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
    error = placed.systemError != 0 ? ResultCodeOf(placed.systemError) : ioErr;
    return Outcome::Failed;
}

void MoviePlacement::Remove() {
    if (!hiddenPath_.empty()) {
        platform::RemoveFile(hiddenPath_);
        platform::KeepIfStopped(hiddenPath_);
    }
    hiddenPath_.clear();
}
