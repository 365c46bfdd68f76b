// The kinds of media the runtime admits, one row each: the media's handler, its media information
// header, how its sample description is read from the caller and stored, what its track header
// holds, and how its samples are kept and tabled. The rows are video, sound and timecode; a media
// of any other type is refused when it is made (NewTrackMedia). A new kind is a new row.
//
// Promises:
// - A media's kind is looked up in one place, FindMediaKind; whatever differs by kind is asked
//   of the row, never of the media's type.
// - Every kind keeps its samples in one of the layouts below, and the layout alone decides how
//   they are counted, kept and stored in the sample tables.
#pragma once

#include <cstddef>
#include <optional>

#include "runtime/atoms.h"
#include "runtime/big_endian.h"
#include "runtime/movie_objects.h"

namespace tarnwick::runtime {

enum class SampleLayout {
    // One sample per record, each of its own size and duration, sync or not (SampleTable); the
    // sync sample table is stored only when some sample is not sync.
    SamplePerRecord,
    // Chunks of sample frames of one size, each frame lasting 1 (SoundChunks): the record names
    // a chunk, which stays a chunk of its own in the stored movie.
    ChunksOfSampleFrames,
};

struct MediaKind {
    OSType mediaType;         // the subtype of the media's handler too
    const char* handlerName;  // the media handler's name in the stored movie
    // Whether the track header stores the track's size and its volume; where not, 0.
    bool trackHasSize;
    bool trackHasVolume;
    SampleLayout layout;
    // The media information header atom ('vmhd', 'smhd', 'gmhd').
    Atom (*mediaInformationHeader)();
    // The description that a caller's bytes hold, when they hold a whole one of the kind; its
    // stated size is checked when it is taken.
    std::optional<MediaDescription> (*descriptionIn)(const char* bytes, std::size_t size);
    // Writes the media's one sample description entry, a blank one when it never got a sample.
    void (*putDescription)(BigEndianWriter& out, const MediaRecord& media,
                           const TrackRecord& track);
};

// The row of a media type; null for a type the runtime does not admit.
const MediaKind* FindMediaKind(OSType mediaType);

// The row of a media, whose type was admitted when it was made.
const MediaKind& KindOf(const MediaRecord& media);

}  // namespace tarnwick::runtime
