// The four-character types of the QuickTime File Format's atoms that we write or look for, named
// once. The runtime's writer makes them; the movie mark's check and the sound's stretch log read
// them back.
#pragma once

#include <cstdint>

namespace tarnwick::atoms {

// An atom's type: its four characters, the first in the most significant byte (a movie's OSType).
using AtomType = std::uint32_t;

constexpr AtomType TypeCode(char a, char b, char c, char d) {
    return (static_cast<AtomType>(static_cast<unsigned char>(a)) << 24) |
           (static_cast<AtomType>(static_cast<unsigned char>(b)) << 16) |
           (static_cast<AtomType>(static_cast<unsigned char>(c)) << 8) |
           static_cast<AtomType>(static_cast<unsigned char>(d));
}

constexpr AtomType kFileTypeAtom = TypeCode('f', 't', 'y', 'p');
constexpr AtomType kMediaDataAtom = TypeCode('m', 'd', 'a', 't');
constexpr AtomType kMovieAtom = TypeCode('m', 'o', 'o', 'v');
constexpr AtomType kMovieHeaderAtom = TypeCode('m', 'v', 'h', 'd');
constexpr AtomType kTrackAtom = TypeCode('t', 'r', 'a', 'k');
constexpr AtomType kTrackHeaderAtom = TypeCode('t', 'k', 'h', 'd');
constexpr AtomType kEditsAtom = TypeCode('e', 'd', 't', 's');
constexpr AtomType kEditListAtom = TypeCode('e', 'l', 's', 't');
constexpr AtomType kTrackReferenceAtom = TypeCode('t', 'r', 'e', 'f');
constexpr AtomType kMediaAtom = TypeCode('m', 'd', 'i', 'a');
constexpr AtomType kMediaHeaderAtom = TypeCode('m', 'd', 'h', 'd');
constexpr AtomType kHandlerAtom = TypeCode('h', 'd', 'l', 'r');
constexpr AtomType kMediaInformationAtom = TypeCode('m', 'i', 'n', 'f');
constexpr AtomType kSoundMediaHeaderAtom = TypeCode('s', 'm', 'h', 'd');
constexpr AtomType kVideoMediaHeaderAtom = TypeCode('v', 'm', 'h', 'd');
constexpr AtomType kBaseMediaHeaderAtom = TypeCode('g', 'm', 'h', 'd');
constexpr AtomType kGenericMediaInfoAtom = TypeCode('g', 'm', 'i', 'n');
constexpr AtomType kTimeCodeHeaderAtom = TypeCode('t', 'm', 'c', 'd');
constexpr AtomType kTimeCodeMediaInfoAtom = TypeCode('t', 'c', 'm', 'i');
constexpr AtomType kDataInformationAtom = TypeCode('d', 'i', 'n', 'f');
constexpr AtomType kDataReferenceAtom = TypeCode('d', 'r', 'e', 'f');
constexpr AtomType kSampleTableAtom = TypeCode('s', 't', 'b', 'l');
constexpr AtomType kSampleDescriptionAtom = TypeCode('s', 't', 's', 'd');
constexpr AtomType kTimeToSampleAtom = TypeCode('s', 't', 't', 's');
constexpr AtomType kSyncSampleAtom = TypeCode('s', 't', 's', 's');
constexpr AtomType kSampleToChunkAtom = TypeCode('s', 't', 's', 'c');
constexpr AtomType kSampleSizeAtom = TypeCode('s', 't', 's', 'z');
constexpr AtomType kChunkOffset64Atom = TypeCode('c', 'o', '6', '4');
constexpr AtomType kUserDataAtom = TypeCode('u', 'd', 't', 'a');

// Atoms that every reader passes over: room left free, or kept for a size that may grow to 64
// bits ('wide'), a preview, or data of a kind that only its maker knows ('uuid').
constexpr AtomType kFreeAtom = TypeCode('f', 'r', 'e', 'e');
constexpr AtomType kSkipAtom = TypeCode('s', 'k', 'i', 'p');
constexpr AtomType kWideAtom = TypeCode('w', 'i', 'd', 'e');
constexpr AtomType kPreviewAtom = TypeCode('p', 'n', 'o', 't');
constexpr AtomType kExtendedTypeAtom = TypeCode('u', 'u', 'i', 'd');

}  // namespace tarnwick::atoms
