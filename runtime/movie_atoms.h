// The atoms of a stored movie, one function per atom over BigEndianWriter (a new atom is a new
// function in movie_atoms.cpp). The layouts that place them in a file are movie_file_writer.h's.
//
// The movie atom holds the movie's tracks, of the kinds media_kinds.h admits, down to their
// sample tables, and the tool's mark (movie_mark.h). The atoms that differ by kind are declared
// here for the kinds' rows, which name them.
#pragma once

#include <optional>
#include <string>

#include "runtime/atoms.h"
#include "runtime/movie_objects.h"

namespace tarnwick::runtime {

// The media information headers: 'vmhd', 'smhd', and a timecode media's 'gmhd' (the base media
// header, holding the generic information 'gmin' and the timecode's 'tmcd' with its 'tcmi').
Atom VideoMediaHeaderAtom();
Atom SoundMediaHeaderAtom();
Atom TimeCodeMediaHeaderAtom();

// The media's one sample description entry, in big-endian order: as the caller filled it (a
// timecode media's source name after its fields as given), or a blank one of the kind when the
// media never got a sample. In a movie that holds its samples, the entry's data reference index
// is 1, the self-reference.
void PutImageDescription(BigEndianWriter& out, const MediaRecord& media, const TrackRecord& track);
void PutSoundDescription(BigEndianWriter& out, const MediaRecord& media, const TrackRecord& track);
void PutTimeCodeDescription(BigEndianWriter& out, const MediaRecord& media,
                            const TrackRecord& track);

// 'ftyp': the QuickTime brand.
Atom FileTypeAtom();

// An empty 'mdat': the media data of a movie whose every sample lies in another file.
Atom EmptyMediaDataAtom();

// The movie atom of the movie to be stored at moviePath (absolute), from which the data
// references' relative locations are worked out. Nothing when the movie cannot be stored: a path
// too long for an alias record, or tables too large for the atom's 32-bit size.
std::optional<Atom> MovieAtom(const MovieRecord& movie, const std::string& moviePath);

}  // namespace tarnwick::runtime
