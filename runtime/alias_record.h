// Classic alias records (version 2), the form in which a QuickTime movie refers to a file
// elsewhere, and the data reference entries that carry them.
//
// A record names the target's volume and file (cut to the fixed fields, and whole in UTF-16).
// It holds the target's absolute path in HFS style ("Volume:folder:file"), its POSIX path where
// it has one, and its location relative to the movie.
#pragma once

#include <optional>
#include <string>

#include "runtime/atoms.h"
#include "runtime/path_location.h"

namespace tarnwick::runtime {

// The record's bytes for a target seen from a movie at the given levels; nothing when a path is
// too long for the record's 16-bit lengths.
std::optional<std::string> BuildAliasRecord(const PathLocation& target,
                                            const std::string& targetPath, RelativeLevels levels);

// The data reference entry (flags 0: the data lies in another file) whose record names the file
// at targetPath, located relative to a movie stored at moviePath (both absolute; no relative
// location when moviePath is not). Nothing when targetPath is not absolute or too long.
std::optional<Atom> AliasEntry(const std::string& targetPath, const std::string& moviePath);

// The entry by which a movie names its own file (flags 1), which carries no record.
Atom SelfReferenceEntry();

}  // namespace tarnwick::runtime
