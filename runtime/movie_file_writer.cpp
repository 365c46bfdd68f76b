/*
 * Streams a movie through a big-endian writer in the two file layouts: a whole reference movie, or
 * the pieces of a movie that holds its samples. The movie atom is built before anything touches
 * the sink, so a movie that cannot be stored writes no bytes and returns paramErr.
 */
#include "runtime/movie_file_writer.h"

#include <optional>

#include "atoms/atom_types.h"
#include "runtime/errors.h"
#include "runtime/movie_atoms.h"

namespace tarnwick::runtime {

using namespace tarnwick::atoms;

OSErr WriteMovieFile(const MovieRecord& movie, const std::string& moviePath, ByteSink& sink) {
    const std::optional<Atom> movieAtom = MovieAtom(movie, moviePath);
    if (!movieAtom) {
        return paramErr;
    }
    BigEndianWriter out(sink);
    FileTypeAtom().WriteTo(out);
    // A reader meets the movie before the media data, which is empty.
    movieAtom->WriteTo(out);
    EmptyMediaDataAtom().WriteTo(out);
    return noErr;
}

void WriteMediaDataHead(std::uint64_t dataSize, ByteSink& sink) {
    BigEndianWriter out(sink);
    FileTypeAtom().WriteTo(out);
    WriteAtomHeader(out, kMediaDataAtom, dataSize, SizeField::Wide);
}

// Writes only 'moov'; the caller places it after the media data whose head WriteMediaDataHead
// wrote.
OSErr WriteMovieAtom(const MovieRecord& movie, const std::string& moviePath, ByteSink& sink) {
    const std::optional<Atom> movieAtom = MovieAtom(movie, moviePath);
    if (!movieAtom) {
        return paramErr;
    }
    BigEndianWriter out(sink);
    movieAtom->WriteTo(out);
    return noErr;
}

}  // namespace tarnwick::runtime
