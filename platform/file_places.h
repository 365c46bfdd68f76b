// What stands at a path, and how a finished file takes that path: the one place where a file of
// the tool's is ever given a name that something may already hold. The tool places the movie
// that the movie services wrote under a hidden name through here, so that only an entry that was
// checked is ever replaced.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_errors.h"
#include "platform/file_reads.h"

namespace tarnwick::platform {

enum class EntryKind { Missing, File, Folder, Link, Device, PipeOrSocket, NameTooLong };

// What the path names, without following a link at its end. NameTooLong when the last part is
// longer than its folder's file system takes.
EntryKind LookUpEntry(const std::string& path);

// Opens the regular file at path itself for reading (never through a link at its end, never a
// device, never waiting for a pipe's writer) and answers what test answers, reading it through
// its argument; false for anything else at path.
bool TestRegularFile(const std::string& path,
                     const std::function<bool(const ReadAllAtFunction&)>& test);

// The two kinds of hidden files beside the movie's path: the store of a new movie
// ("folder/.tarnwick-<random>.part"), and an old movie moved aside while the new one takes its
// name ("folder/.tarnwick-<random>.old").
enum class HiddenFile { Store, MovedAside };

// A hidden name of the kind for a file in the folder of path, unlikely to be in use.
std::string HiddenNameBeside(const std::string& path, HiddenFile kind = HiddenFile::Store);

// A hidden name of the kind beside path that nothing holds now; nothing when a hundred tries
// found none.
std::optional<std::string> FreeHiddenNameBeside(const std::string& path,
                                                HiddenFile kind = HiddenFile::Store);

// The paths of the entries in the folder of path whose names are hidden names of the kind,
// whatever the entries are.
std::vector<std::string> HiddenNamesBeside(const std::string& path, HiddenFile kind);

// Appends size bytes to the regular file at path (never through a link at its end) and forces
// the whole file to the disk: 0, or the system's error.
SystemError AppendAndSync(const std::string& path, const char* bytes, std::size_t size);

// Removes the file at path, if anything is there; a link itself, never its target.
void RemoveFile(const std::string& path);

// From the first call until the second, a stop signal that ends the process (one that no
// request to stop a scan takes) removes the file at path first: a hidden file never outlives
// a run its user stopped. On Windows nothing is done: a stop that ends the process while the
// movie is being stored leaves the hidden file there.
void RemoveIfStopped(const std::string& path);
void KeepIfStopped(const std::string& path);

// Asked right before a file replaces the entry at path: true lets it.
using EntryCheck = std::function<bool(const std::string& path)>;

struct PlaceResult {
    enum class Outcome {
        Placed,
        Taken,    // an entry stands at the path and may not be replaced
        Refused,  // the check refused the entry at the path
        Failed,   // the system refused (systemError)
    };
    Outcome outcome = Outcome::Failed;
    SystemError systemError = 0;
};

// Gives the complete file at `from` (a name in the same folder) the name `to`. Without a check
// any entry at `to` makes it Taken. With one, the entry there is judged as late as the platform
// allows and replaced (a link itself, never its target) only when the check lets it and it is
// still the entry judged: where the system can, the two exchange names in one step and what came
// out is verified; elsewhere the entry is moved aside and verified first. Anything else found at
// the name is put back. On failure the file stays at `from`. A stop signal that comes meanwhile
// is acted on once the steps are done (POSIX systems).
PlaceResult PlaceFile(const std::string& from, const std::string& to, const EntryCheck& check);

}  // namespace tarnwick::platform
