#include "runtime/movie_atoms.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <type_traits>
#include <variant>

#include "atoms/atom_types.h"
#include "runtime/alias_record.h"
#include "runtime/data_references.h"
#include "runtime/media_kinds.h"
#include "runtime/sample_table_atoms.h"

namespace tarnwick::runtime {

using namespace tarnwick::atoms;

namespace {

constexpr std::uint32_t kTrackEnabledInMovieInPreviewInPoster = 0xF;
constexpr std::uint32_t kNoFlags = 0;
constexpr std::uint32_t kVideoMediaHeaderFlags = 1;
constexpr std::uint16_t kFullVolume = 0x0100;
constexpr std::uint16_t kDitherCopy = 0x0040;
constexpr OSType kQuickTimeBrand = FourCharCode('q', 't', ' ', ' ');
constexpr OSType kMediaHandlerType = FourCharCode('m', 'h', 'l', 'r');
constexpr OSType kDataHandlerType = FourCharCode('d', 'h', 'l', 'r');

// The tracks that a track refers to, by their ids, under one type of reference.
struct TrackReferenceParts {
    OSType type = 0;
    std::vector<std::uint32_t> ids;
};

// Everything a track's atoms are made from.
struct TrackParts {
    Track reference = nullptr;
    const TrackRecord* track = nullptr;
    const MediaRecord* media = nullptr;
    const MediaKind* kind = nullptr;
    std::uint32_t id = 0;
    std::uint32_t duration = 0;                   // in the movie's time scale
    std::vector<Atom> dataReferences;             // the entries of the media's data reference atom
    std::vector<TrackReferenceParts> references;  // the stored tracks it refers to
};

// Everything a movie's atoms are made from, gathered once: the tracks that have a media.
struct MovieParts {
    std::vector<TrackParts> tracks;
    TimeScale timeScale = kDefaultMovieTimeScale;
    std::uint32_t duration = 0;  // the longest track's
    std::uint32_t now = 0;       // seconds since 1904
};

std::uint32_t SecondsSince1904() {
    constexpr std::int64_t kSeconds1904To1970 = 2082844800;
    const auto sinceUnixEpoch = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::system_clock::now().time_since_epoch());
    return static_cast<std::uint32_t>(sinceUnixEpoch.count() + kSeconds1904To1970);
}

void PutMatrix(BigEndianWriter& out) {
    const std::uint32_t identity[9] = {0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000};
    for (std::uint32_t value : identity) {
        out.U32(value);
    }
}

Atom MovieHeaderAtom(const MovieParts& parts) {
    return SmallFullAtom(kMovieHeaderAtom, kNoFlags, [&](BigEndianWriter& out) {
        out.U32(parts.now);
        out.U32(parts.now);
        out.U32(static_cast<std::uint32_t>(parts.timeScale));
        out.U32(parts.duration);
        out.U32(fixed1);  // preferred rate
        out.U16(kFullVolume);
        out.Zeros(10);
        PutMatrix(out);
        out.Zeros(24);  // preview, poster, selection and current times
        out.U32(static_cast<std::uint32_t>(parts.tracks.size() + 1));  // the next track's id
    });
}

// The size and the volume the track was made with, each where its media's kind has one: a video
// track has a size, a sound track its volume (1.0).
Atom TrackHeaderAtom(const MovieParts& parts, const TrackParts& track) {
    const bool hasSize = track.kind->trackHasSize;
    return SmallFullAtom(
        kTrackHeaderAtom, kTrackEnabledInMovieInPreviewInPoster, [&](BigEndianWriter& out) {
            out.U32(parts.now);
            out.U32(parts.now);
            out.U32(track.id);
            out.U32(0);
            out.U32(track.duration);
            out.Zeros(8);
            out.U16(0);  // layer
            out.U16(0);  // alternate group
            out.U16(track.kind->trackHasVolume ? static_cast<std::uint16_t>(track.track->volume)
                                               : 0);
            out.U16(0);
            PutMatrix(out);
            out.U32(hasSize ? static_cast<std::uint32_t>(track.track->width) : 0);
            out.U32(hasSize ? static_cast<std::uint32_t>(track.track->height) : 0);
        });
}

// Each edit's duration is in the movie's time scale, rounded up so that no sample is cut.
Atom EditListAtom(const MovieParts& parts, const TrackParts& track) {
    return SmallFullAtom(kEditListAtom, kNoFlags, [&](BigEndianWriter& out) {
        out.U32(static_cast<std::uint32_t>(track.track->edits.size()));
        for (const TrackEdit& edit : track.track->edits) {
            out.U32(static_cast<std::uint32_t>(
                InMovieTimeScale(edit.duration, track.media->timeScale, parts.timeScale)));
            out.U32(static_cast<std::uint32_t>(edit.mediaTime));
            out.U32(fixed1);
        }
    });
}

Atom EditsAtom(const MovieParts& parts, const TrackParts& track) {
    std::vector<Atom> children;
    children.push_back(EditListAtom(parts, track));
    return ContainerAtom(kEditsAtom, std::move(children));
}

// One atom per type of reference, each listing the ids of the tracks referred to that way.
Atom TrackReferenceAtom(const TrackParts& track) {
    std::vector<Atom> children;
    for (const TrackReferenceParts& reference : track.references) {
        children.push_back(SmallAtom(reference.type, [&](BigEndianWriter& out) {
            for (const std::uint32_t id : reference.ids) {
                out.U32(id);
            }
        }));
    }
    return ContainerAtom(kTrackReferenceAtom, std::move(children));
}

// A track's references to stored tracks, grouped by type in the order each type first appears.
std::vector<TrackReferenceParts> StoredReferences(const TrackRecord& track,
                                                  const std::vector<TrackParts>& stored) {
    std::vector<TrackReferenceParts> references;
    for (const TrackReference& reference : track.references) {
        const auto target = std::find_if(stored.begin(), stored.end(), [&](const TrackParts& part) {
            return part.reference == reference.track;
        });
        if (target == stored.end()) {
            continue;
        }
        auto group = std::find_if(
            references.begin(), references.end(),
            [&](const TrackReferenceParts& parts) { return parts.type == reference.type; });
        if (group == references.end()) {
            group = references.insert(references.end(), {reference.type, {}});
        }
        group->ids.push_back(target->id);
    }
    return references;
}

Atom MediaHeaderAtom(const MovieParts& parts, const TrackParts& track) {
    return SmallFullAtom(kMediaHeaderAtom, kNoFlags, [&](BigEndianWriter& out) {
        out.U32(parts.now);
        out.U32(parts.now);
        out.U32(static_cast<std::uint32_t>(track.media->timeScale));
        out.U32(static_cast<std::uint32_t>(MediaDuration(*track.media)));
        out.U16(0);  // language
        out.U16(0);  // quality
    });
}

Atom HandlerAtom(OSType componentType, OSType subtype, const std::string& name) {
    return SmallFullAtom(kHandlerAtom, kNoFlags, [&](BigEndianWriter& out) {
        out.U32(componentType);
        out.U32(subtype);
        out.Zeros(12);  // manufacturer, flags, flags mask
        out.U8(static_cast<std::uint8_t>(name.size()));
        out.Text(name);
    });
}

// One alias entry per data reference, each located relative to the movie. A media whose samples
// lie in the movie, or that has no data references, gets a single entry naming the movie file
// itself, since a reference table may not be empty; the data references it copied its samples
// from are left out, so the movie refers to no other file. Nothing when an entry cannot be made.
std::optional<std::vector<Atom>> DataReferenceEntries(const MediaRecord& media,
                                                      const std::string& moviePath) {
    std::vector<Atom> entries;
    const std::vector<std::string> none;
    for (const std::string& path : media.samplesInMovie ? none : media.dataReferences) {
        std::optional<Atom> entry = AliasEntry(path, moviePath);
        if (!entry) {
            return std::nullopt;
        }
        entries.push_back(std::move(*entry));
    }
    if (entries.empty()) {
        entries.push_back(SelfReferenceEntry());
    }
    return entries;
}

Atom DataReferenceAtom(const TrackParts& track) {
    return SmallFullAtom(kDataReferenceAtom, kNoFlags, [&](BigEndianWriter& out) {
        out.U32(static_cast<std::uint32_t>(track.dataReferences.size()));
        for (const Atom& entry : track.dataReferences) {
            entry.WriteTo(out);
        }
    });
}

Atom DataInformationAtom(const TrackParts& track) {
    std::vector<Atom> children;
    children.push_back(DataReferenceAtom(track));
    return ContainerAtom(kDataInformationAtom, std::move(children));
}

// The first 36 bytes of every sound description, version 0's whole.
void PutSoundDescriptionHead(BigEndianWriter& out, const SoundDescription& d) {
    out.U32(static_cast<std::uint32_t>(d.descSize));
    out.U32(d.dataFormat);
    out.U32(static_cast<std::uint32_t>(d.resvd1));
    out.U16(static_cast<std::uint16_t>(d.resvd2));
    out.U16(static_cast<std::uint16_t>(d.dataRefIndex));
    out.U16(static_cast<std::uint16_t>(d.version));
    out.U16(static_cast<std::uint16_t>(d.revlevel));
    out.U32(d.vendor);
    out.U16(static_cast<std::uint16_t>(d.numChannels));
    out.U16(static_cast<std::uint16_t>(d.sampleSize));
    out.U16(static_cast<std::uint16_t>(d.compressionID));
    out.U16(static_cast<std::uint16_t>(d.packetSize));
    out.U32(d.sampleRate);
}

void PutSoundDescriptionFields(BigEndianWriter& out, SoundDescription d,
                               std::int16_t dataRefIndex) {
    d.dataRefIndex = dataRefIndex;
    PutSoundDescriptionHead(out, d);
}

// Version 2 shares version 0's head, its fields at those places holding fixed values.
void PutSoundDescriptionFields(BigEndianWriter& out, const SoundDescriptionV2& d,
                               std::int16_t dataRefIndex) {
    SoundDescription head;
    std::memcpy(&head, &d, sizeof head);
    PutSoundDescriptionFields(out, head, dataRefIndex);
    out.U32(d.sizeOfStructOnly);
    std::uint64_t rate = 0;
    static_assert(sizeof rate == sizeof d.audioSampleRate);
    std::memcpy(&rate, &d.audioSampleRate, sizeof rate);
    out.U64(rate);
    out.U32(d.numAudioChannels);
    out.U32(static_cast<std::uint32_t>(d.always7F000000));
    out.U32(d.constBitsPerChannel);
    out.U32(d.formatSpecificFlags);
    out.U32(d.constBytesPerAudioPacket);
    out.U32(d.constLPCMFramesPerAudioPacket);
}

// The base media header's generic information: drawn by dither copy, as video is, at the middle
// balance.
Atom GenericMediaInfoAtom() {
    return SmallFullAtom(kGenericMediaInfoAtom, kNoFlags, [](BigEndianWriter& out) {
        out.U16(kDitherCopy);
        out.U16(0x8000);
        out.U16(0x8000);
        out.U16(0x8000);
        out.U16(0);  // balance: the middle
        out.U16(0);
    });
}

// How a player shows the timecode as text: the system font (no font name) at 12 points, black
// on white. A 16-bit field lies between the size and the colours, as in the movies that cameras
// and other muxers write.
Atom TimeCodeMediaInfoAtom() {
    return SmallFullAtom(kTimeCodeMediaInfoAtom, kNoFlags, [](BigEndianWriter& out) {
        out.U16(0);   // font: the system's
        out.U16(0);   // face: plain
        out.U16(12);  // size in points
        out.U16(0);
        for (const std::uint16_t component : {0x0000, 0x0000, 0x0000, 0xFFFF, 0xFFFF, 0xFFFF}) {
            out.U16(component);  // text colour, then background colour, red, green, blue
        }
        out.U8(0);  // font name: none
    });
}

Atom TimeCodeHeaderAtom() {
    std::vector<Atom> children;
    children.push_back(TimeCodeMediaInfoAtom());
    return ContainerAtom(kTimeCodeHeaderAtom, std::move(children));
}

Atom SampleDescriptionAtom(const TrackParts& track) {
    return SmallFullAtom(kSampleDescriptionAtom, kNoFlags, [&](BigEndianWriter& out) {
        out.U32(1);  // one description
        track.kind->putDescription(out, *track.media, *track.track);
    });
}

// A sound media's constant sample size: one sample frame.
std::uint32_t SoundSampleSize(const MediaRecord& media) {
    return media.description ? BytesPerFrame(*media.description) : 0;
}

Atom SampleTableAtom(const TrackParts& track) {
    std::vector<Atom> children;
    children.push_back(SampleDescriptionAtom(track));
    const bool chunks = track.kind->layout == SampleLayout::ChunksOfSampleFrames;
    for (Atom& table :
         chunks ? SoundSampleTableAtoms(track.media->soundChunks, SoundSampleSize(*track.media))
                : SampleTableAtoms(track.media->samples)) {
        children.push_back(std::move(table));
    }
    return ContainerAtom(kSampleTableAtom, std::move(children));
}

Atom MediaInformationAtom(const TrackParts& track) {
    std::vector<Atom> children;
    children.push_back(track.kind->mediaInformationHeader());
    children.push_back(HandlerAtom(kDataHandlerType, kAliasDataRefType, "Tarnwick alias handler"));
    children.push_back(DataInformationAtom(track));
    children.push_back(SampleTableAtom(track));
    return ContainerAtom(kMediaInformationAtom, std::move(children));
}

Atom MediaAtom(const MovieParts& parts, const TrackParts& track) {
    std::vector<Atom> children;
    children.push_back(MediaHeaderAtom(parts, track));
    children.push_back(
        HandlerAtom(kMediaHandlerType, track.kind->mediaType, track.kind->handlerName));
    children.push_back(MediaInformationAtom(track));
    return ContainerAtom(kMediaAtom, std::move(children));
}

Atom TrackAtom(const MovieParts& parts, const TrackParts& track) {
    std::vector<Atom> children;
    children.push_back(TrackHeaderAtom(parts, track));
    if (!track.track->edits.empty()) {
        children.push_back(EditsAtom(parts, track));
    }
    if (!track.references.empty()) {
        children.push_back(TrackReferenceAtom(track));
    }
    children.push_back(MediaAtom(parts, track));
    return ContainerAtom(kTrackAtom, std::move(children));
}

// Nothing when a data reference cannot be made into an alias entry. Tracks without a media are
// left out; the others are numbered from 1 in the order they were made.
std::optional<MovieParts> GatherParts(const MovieRecord& movie, const std::string& moviePath) {
    MovieParts parts;
    parts.now = SecondsSince1904();
    parts.timeScale = MovieTimeScale(movie);
    for (const Track reference : movie.tracks) {
        const TrackRecord* track = FindTrack(reference);
        const MediaRecord* media = track != nullptr ? FindMedia(track->media) : nullptr;
        if (media == nullptr) {
            continue;
        }
        std::optional<std::vector<Atom>> dataReferences = DataReferenceEntries(*media, moviePath);
        if (!dataReferences) {
            return std::nullopt;
        }
        TrackParts& part = parts.tracks.emplace_back();
        part.reference = reference;
        part.track = track;
        part.media = media;
        part.kind = &KindOf(*media);
        part.id = static_cast<std::uint32_t>(parts.tracks.size());
        part.duration = static_cast<std::uint32_t>(TrackDurationInMovie(*track, parts.timeScale));
        part.dataReferences = std::move(*dataReferences);
        parts.duration = std::max(parts.duration, part.duration);
    }
    for (TrackParts& part : parts.tracks) {
        part.references = StoredReferences(*part.track, parts.tracks);
    }
    return parts;
}

}  // namespace

Atom VideoMediaHeaderAtom() {
    return SmallFullAtom(kVideoMediaHeaderAtom, kVideoMediaHeaderFlags, [](BigEndianWriter& out) {
        out.U16(kDitherCopy);
        out.U16(0x8000);
        out.U16(0x8000);
        out.U16(0x8000);
    });
}

Atom SoundMediaHeaderAtom() {
    return SmallFullAtom(kSoundMediaHeaderAtom, kNoFlags, [](BigEndianWriter& out) {
        out.U16(0);  // balance: the middle
        out.U16(0);
    });
}

// A timecode media has the base media header, which holds the timecode's own header.
Atom TimeCodeMediaHeaderAtom() {
    std::vector<Atom> children;
    children.push_back(GenericMediaInfoAtom());
    children.push_back(TimeCodeHeaderAtom());
    return ContainerAtom(kBaseMediaHeaderAtom, std::move(children));
}

// The description as the caller filled it, in big-endian order. A media that never got a sample
// has none; it gets a blank one of the track's size, since readers want one entry.
void PutImageDescription(BigEndianWriter& out, const MediaRecord& media, const TrackRecord& track) {
    ImageDescription d{};
    if (media.description) {
        d = std::get<ImageDescription>(*media.description);
    } else {
        d.idSize = sizeof(ImageDescription);
        d.dataRefIndex = 1;
        d.width = static_cast<std::int16_t>(track.width >> 16);
        d.height = static_cast<std::int16_t>(track.height >> 16);
    }
    if (media.samplesInMovie) {
        d.dataRefIndex = 1;  // the self-reference, the table's only entry
    }
    out.U32(static_cast<std::uint32_t>(d.idSize));
    out.U32(d.cType);
    out.U32(static_cast<std::uint32_t>(d.resvd1));
    out.U16(static_cast<std::uint16_t>(d.resvd2));
    out.U16(static_cast<std::uint16_t>(d.dataRefIndex));
    out.U16(static_cast<std::uint16_t>(d.version));
    out.U16(static_cast<std::uint16_t>(d.revisionLevel));
    out.U32(d.vendor);
    out.U32(static_cast<std::uint32_t>(d.temporalQuality));
    out.U32(static_cast<std::uint32_t>(d.spatialQuality));
    out.U16(static_cast<std::uint16_t>(d.width));
    out.U16(static_cast<std::uint16_t>(d.height));
    out.U32(static_cast<std::uint32_t>(d.hRes));
    out.U32(static_cast<std::uint32_t>(d.vRes));
    out.U32(static_cast<std::uint32_t>(d.dataSize));
    out.U16(static_cast<std::uint16_t>(d.frameCount));
    out.Text(std::string_view(reinterpret_cast<const char*>(d.name), sizeof d.name));
    out.U16(static_cast<std::uint16_t>(d.depth));
    out.U16(static_cast<std::uint16_t>(d.clutID));
}

// A sound media's description as the caller filled it, in big-endian order. A media that never
// got a chunk has none; it gets a blank version 0 one, of the media's rate where 16.16 holds it.
void PutSoundDescription(BigEndianWriter& out, const MediaRecord& media, const TrackRecord&) {
    if (!media.description) {
        SoundDescription blank{};
        blank.descSize = sizeof blank;
        blank.sampleRate =
            media.timeScale <= 0xFFFF ? static_cast<std::uint32_t>(media.timeScale) << 16 : 0;
        PutSoundDescriptionFields(out, blank, 1);
        return;
    }
    std::visit(
        [&](const auto& d) {
            using Kind = std::decay_t<decltype(d)>;
            if constexpr (std::is_same_v<Kind, SoundDescription> ||
                          std::is_same_v<Kind, SoundDescriptionV2>) {
                // In a movie that holds its samples, the self-reference is the table's only entry.
                PutSoundDescriptionFields(out, d,
                                          media.samplesInMovie ? std::int16_t{1} : d.dataRefIndex);
            }
        },
        *media.description);
}

// A timecode media's description as the caller filled it: its fields in big-endian order, then
// the source's name as given. A media that never got a sample has none; it gets a blank one that
// counts frames of 1 in the media's time scale.
void PutTimeCodeDescription(BigEndianWriter& out, const MediaRecord& media, const TrackRecord&) {
    TimeCodeMediaDescription d{};
    if (media.description) {
        d = std::get<TimeCodeMediaDescription>(*media.description);
    } else {
        d.descSize = sizeof(TimeCodeDescription);
        d.dataFormat = TimeCodeMediaType;
        d.dataRefIndex = 1;
        d.timeScale = media.timeScale;
        d.frameDuration = 1;
        d.numberOfFrames = static_cast<std::uint8_t>(std::min(media.timeScale, TimeScale{255}));
    }
    if (media.samplesInMovie) {
        d.dataRefIndex = 1;  // the self-reference, the table's only entry
    }
    out.U32(static_cast<std::uint32_t>(d.descSize));
    out.U32(d.dataFormat);
    out.U32(static_cast<std::uint32_t>(d.resvd1));
    out.U16(static_cast<std::uint16_t>(d.resvd2));
    out.U16(static_cast<std::uint16_t>(d.dataRefIndex));
    out.U32(static_cast<std::uint32_t>(d.resvd3));
    out.U32(d.flags);
    out.U32(static_cast<std::uint32_t>(d.timeScale));
    out.U32(static_cast<std::uint32_t>(d.frameDuration));
    out.U8(d.numberOfFrames);
    out.U8(d.resvd4);
    out.Text(d.sourceName);
}

Atom FileTypeAtom() {
    return SmallAtom(kFileTypeAtom, [](BigEndianWriter& out) {
        out.U32(kQuickTimeBrand);
        out.U32(0);  // minor version
        out.U32(kQuickTimeBrand);
    });
}

// Some readers (mkvmerge, MPlayer) refuse a movie without this atom; ffmpeg reads past it.
Atom EmptyMediaDataAtom() {
    return LeafAtom(kMediaDataAtom, std::string());
}

std::optional<Atom> MovieAtom(const MovieRecord& movie, const std::string& moviePath) {
    const std::optional<MovieParts> parts = GatherParts(movie, moviePath);
    if (!parts) {
        return std::nullopt;
    }
    std::vector<Atom> children;
    children.push_back(MovieHeaderAtom(*parts));
    for (const TrackParts& track : parts->tracks) {
        children.push_back(TrackAtom(*parts, track));
    }
    Atom movieAtom = ContainerAtom(kMovieAtom, std::move(children));
    if (movieAtom.Size() > std::numeric_limits<std::uint32_t>::max()) {
        return std::nullopt;
    }
    return movieAtom;
}

}  // namespace tarnwick::runtime
