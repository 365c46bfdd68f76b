// The atoms of a stored movie, one function per atom over BigEndianWriter (a new atom is a new
// function in movie_atoms.cpp). The layouts that place them in a file are movie_file_writer.h's.
//
// The movie atom holds the movie's tracks, video and sound, down to their sample tables, and the
// tool's mark (movie_mark.h).
#pragma once

#include <optional>
#include <string>

#include "runtime/atoms.h"
#include "runtime/movie_objects.h"

namespace tarnwick::runtime {

// 'ftyp': the QuickTime brand.
Atom FileTypeAtom();

// An empty 'mdat': the media data of a movie whose every sample lies in another file.
Atom EmptyMediaDataAtom();

// The movie atom of the movie to be stored at moviePath (absolute), from which the data
// references' relative locations are worked out. Nothing when the movie cannot be stored: a path
// too long for an alias record, or tables too large for the atom's 32-bit size.
std::optional<Atom> MovieAtom(const MovieRecord& movie, const std::string& moviePath);

}  // namespace tarnwick::runtime
