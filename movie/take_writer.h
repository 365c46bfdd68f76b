// What a take asks of the movie it writes, in the tool's words: a video track over its frames,
// sound tracks over their chunks of sound, each frame and each chunk, and the store. Answers are
// the tool's outcomes; the result codes of whatever stores the movie stay behind the writer.
//
// Promises of every writer: nothing reaches the movie's path before Close stores the movie;
// Discard stores nothing; a movie that was not stored leaves an old movie of its name as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sound/sound_format.h"

enum class MovieKind { Reference, SelfContained };

// What became of a frame handed to the movie.
enum class FramePlacement {
    Placed,
    TooLarge,         // 4 GiB or more: a sample's size field is 32 bits wide
    MovieFull,        // the movie's duration is full
    Unreadable,       // its bytes could not be read again for the copy
    Stopped,          // the user asked to stop while its copy tried a failing read again
    MovieUnwritable,  // the copy could not be written (a full disk): the movie is lost
};

// What storing the movie may do to an old movie at its path.
enum class OldMovie { Replace, Keep };

// How Close ended. A writer with nothing to store counts as stored.
enum class StoreResult { Stored, OldMovieKept, Failed };

// Why the movie's file could not be prepared or stored, or why the movie was lost.
enum class MovieFailure {
    None,
    OtherFile,     // a file this tool did not make stands at the path
    Folder,        // a folder stands at the path
    Device,        // a device stands at the path
    PipeOrSocket,  // a pipe or socket stands at the path
    NameTooLong,   // the name is too long for its folder
    NoFolder,      // the folder does not exist
    NoPermission,  // writing there is not allowed
    ReadOnly,      // the disk is read-only
    DiskFull,      // the disk is full
    FileTooLarge,  // the file grew past the size the system allows it
    Unknown,       // a failure the writer cannot put a name to
};

// What runs that are gone (killed, or the machine lost power) left beside the movie's path under
// the tool's hidden names (UTF-8 paths).
struct LeftoverStores {
    // Movies that were being stored, removed: they held nothing of the user's.
    std::vector<std::string> removed;
    // Old movies moved aside for a new one, kept: the run may have ended before the new movie
    // took the path.
    std::vector<std::string> kept;
};

class TakeWriter {
  public:
    virtual ~TakeWriter() = default;

    // Clears what runs that are gone left beside the movie's path (UTF-8), never the source at
    // sourcePath, whatever its name; what it removed and what it kept.
    virtual LeftoverStores ClearLeftovers(const char* /*path*/, const char* /*sourcePath*/) {
        return {};
    }

    // Prepares the movie's file at path (UTF-8): only an old movie of this tool's (or a link)
    // may stand there, for Close to replace; nothing else is ever replaced.
    virtual bool CreateMovieFile(const char* path) = 0;

    // Adds the video track of width x height pictures of the codec codecType (a four-character
    // code) named compressorName, whose media counts timeScale units a second and refers to the
    // source at sourcePath.
    virtual bool AddVideoTrack(std::uint16_t width, std::uint16_t height, std::uint32_t codecType,
                               const char* compressorName, std::uint16_t timeScale,
                               const char* sourcePath) = 0;

    // Adds one more sound track of the given format beside the video, from time 0, over the
    // source at sourcePath: the movie holds the video track, then the sound tracks in the order
    // they were added, numbered from 0 (a camera writes each channel as a track of its own).
    // False when the writer cannot hold that format or a step failed: that call adds no track
    // and takes no number.
    virtual bool AddSoundTrack(const SoundFormat& format, const char* sourcePath) = 0;

    // Adds one frame, the bytes [start, end) of the source, lasting duration units of the video
    // track's time scale. Every frame is a key frame.
    virtual FramePlacement AddFrame(std::uint64_t start, std::uint64_t end,
                                    std::int32_t duration) = 0;

    // Adds one chunk of sound, the bytes [start, end) of the source, a whole number of sample
    // frames, to the sound track of that number. Answers as AddFrame; a track number no
    // AddSoundTrack gave is taken by no movie (MovieFull).
    virtual FramePlacement AddSoundChunk(std::size_t track, std::uint64_t start,
                                         std::uint64_t end) = 0;

    // The bytes free where the movie is to be stored; nothing when that cannot be known.
    virtual std::optional<std::uint64_t> FreeSpace() const = 0;

    // Stores the movie and releases everything; runs once. With OldMovie::Keep an old movie at
    // the path stays as it was (OldMovieKept).
    virtual StoreResult Close(OldMovie oldMovie) = 0;
    // Releases everything without storing the movie.
    virtual void Discard() = 0;

    // Why the last CreateMovieFile or Close failed, or why AddFrame or AddSoundChunk lost the
    // movie; MovieFailure::None when nothing failed.
    virtual MovieFailure LastFailure() const = 0;
};
