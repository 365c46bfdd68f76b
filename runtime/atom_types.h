// The four-character types of the atoms in a stored movie, named once. The writer makes them and
// the movie mark's reader looks for them by these names.
#pragma once

#include "movie/movie_services.h"

namespace tarnwick::runtime {

// The ftyp atom comes first in a file and names the brands the file conforms to.
constexpr OSType kFileTypeAtom = FourCharCode('f', 't', 'y', 'p');
constexpr OSType kMediaDataAtom = FourCharCode('m', 'd', 'a', 't');
// The moov atom holds the movie header and the tracks; mdat holds the sample bytes they point
// into.
constexpr OSType kMovieAtom = FourCharCode('m', 'o', 'o', 'v');
constexpr OSType kMovieHeaderAtom = FourCharCode('m', 'v', 'h', 'd');
// Each track's trak holds its tkhd, its edts with an elst, and its mdia.
constexpr OSType kTrackAtom = FourCharCode('t', 'r', 'a', 'k');
constexpr OSType kTrackHeaderAtom = FourCharCode('t', 'k', 'h', 'd');
constexpr OSType kEditsAtom = FourCharCode('e', 'd', 't', 's');
constexpr OSType kEditListAtom = FourCharCode('e', 'l', 's', 't');
// The mdia holds mdhd, hdlr and minf; minf holds smhd or vmhd by media kind, then dinf and stbl.
constexpr OSType kMediaAtom = FourCharCode('m', 'd', 'i', 'a');
constexpr OSType kMediaHeaderAtom = FourCharCode('m', 'd', 'h', 'd');
constexpr OSType kHandlerAtom = FourCharCode('h', 'd', 'l', 'r');
constexpr OSType kMediaInformationAtom = FourCharCode('m', 'i', 'n', 'f');
constexpr OSType kSoundMediaHeaderAtom = FourCharCode('s', 'm', 'h', 'd');
constexpr OSType kVideoMediaHeaderAtom = FourCharCode('v', 'm', 'h', 'd');
constexpr OSType kDataInformationAtom = FourCharCode('d', 'i', 'n', 'f');
// The dref inside dinf lists data reference entries such as those AliasEntry makes.
constexpr OSType kDataReferenceAtom = FourCharCode('d', 'r', 'e', 'f');
constexpr OSType kSampleTableAtom = FourCharCode('s', 't', 'b', 'l');
constexpr OSType kSampleDescriptionAtom = FourCharCode('s', 't', 's', 'd');
constexpr OSType kTimeToSampleAtom = FourCharCode('s', 't', 't', 's');
constexpr OSType kSyncSampleAtom = FourCharCode('s', 't', 's', 's');
constexpr OSType kSampleToChunkAtom = FourCharCode('s', 't', 's', 'c');
constexpr OSType kSampleSizeAtom = FourCharCode('s', 't', 's', 'z');
// The co64 atom stores chunk offsets in 64 bits, so samples beyond 4 GiB in the file can be
// addressed.
constexpr OSType kChunkOffset64Atom = FourCharCode('c', 'o', '6', '4');

}  // namespace tarnwick::runtime
