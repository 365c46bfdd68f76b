// What a repair run came to, as the run decides it and the report tells it. Plain data: no
// console line is made here.
#pragma once

#include <cstdint>
#include <vector>

#include "bitstream/vellix_bitstream.h"
#include "movie/take_writer.h"
#include "sound/sound_placement.h"

// The frames the movie refused. They are told together, once, after the progress lines.
struct LeftOutFrames {
    std::int64_t count = 0;
    FileOffset firstStart = 0;
    bool tooLarge = false;    // a frame of 4 GiB or more
    bool movieFull = false;   // the movie's duration is full
    bool unreadable = false;  // read again for the copy, and failed
};

// How a scan that ran ended: told as soon as it ends, before the movie is stored.
struct ScanEnd {
    LeftOutFrames leftOut;
    FileOffset unreadableBytes = 0;  // bytes of the source that could not be read
    FileOffset firstUnreadable = 0;  // the file position of the first of them
    int stopSignal = 0;              // the signal that stopped the scan; 0 when none did
    FileOffset stoppedAt = 0;        // where the scan would have gone on
};

// Where the run ended, and what became of the movie.
struct RepairOutcome {
    enum class Ending {
        NoMovieNamed,    // the source is a device, or named through the process's descriptors,
                         // and no MOVIE was given: nothing was opened
        CannotCopy,      // a self-contained movie, and the QuickTime bound cannot copy frames
        NotOpened,       // the source cannot be read, or no movie could refer to it
        SourceIsStream,  // the source is a pipe or socket: no frame in it has an offset to refer to
        OutputIsSource,  // the movie's path names the source itself
        NotCreated,      // the movie file could not be prepared (movieFailure says why)
        NoRoom,          // a self-contained movie's folder has too little free space
        NoTrack,         // the movie's track could not be made; the movie was stored as it was
        Scanned,         // the scan ran; the movie was stored or given up (store says which)
    };
    enum class Store {
        NotTried,
        Stored,
        OldMovieKept,   // nothing was stored: an earlier movie keeps the path
        Failed,         // the store failed (movieFailure says why)
        MovieLost,      // a copy could not be written: the movie could not be stored at all
        SourceChanged,  // the source is not the file scanned any more: nothing was stored
    };

    Ending ending = Ending::NotOpened;
    Store store = Store::NotTried;
    MovieFailure movieFailure = MovieFailure::None;  // why, for NotCreated, Failed, MovieLost
    std::uint64_t freeSpace = 0;                     // NoRoom: the bytes free in the movie's folder
    FileOffset sourceSize = 0;
    int stopSignal = 0;             // Scanned: the signal that stopped the scan, 0 when none did
    std::int64_t framesStored = 0;  // Scanned: the frames in the stored movie
    std::vector<SoundAdded> sound;  // Scanned: the sound beside them, track by track
};
