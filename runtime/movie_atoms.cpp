#include "runtime/movie_atoms.h"

#include <chrono>
#include <limits>

#include "runtime/alias_record.h"
#include "runtime/atom_types.h"
#include "runtime/data_references.h"
#include "runtime/movie_mark.h"
#include "runtime/sample_table_atoms.h"

namespace tarnwick::runtime {
namespace {

constexpr std::uint32_t kTrackId = 1;
constexpr std::uint32_t kTrackEnabledInMovieInPreviewInPoster = 0xF;
constexpr std::uint32_t kNoFlags = 0;
constexpr std::uint32_t kVideoMediaHeaderFlags = 1;
constexpr std::uint16_t kFullVolume = 0x0100;
constexpr std::uint16_t kDitherCopy = 0x0040;
constexpr OSType kQuickTimeBrand = FourCharCode('q', 't', ' ', ' ');
constexpr OSType kMediaHandlerType = FourCharCode('m', 'h', 'l', 'r');
constexpr OSType kDataHandlerType = FourCharCode('d', 'h', 'l', 'r');

// Everything a movie's atoms are made from, gathered once.
struct MovieParts {
    const TrackRecord* track = nullptr;  // null when the movie has no track with a media
    const MediaRecord* media = nullptr;
    TimeScale timeScale = kDefaultMovieTimeScale;
    std::uint32_t trackDuration = 0;
    std::uint32_t now = 0;             // seconds since 1904
    bool samplesInMovie = false;       // the media's samples lie in the movie file itself
    std::vector<Atom> dataReferences;  // the entries of the media's data reference atom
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
        out.U32(parts.trackDuration);
        out.U32(fixed1);  // preferred rate
        out.U16(kFullVolume);
        out.Zeros(10);
        PutMatrix(out);
        out.Zeros(24);  // preview, poster, selection and current times
        out.U32(parts.track != nullptr ? kTrackId + 1 : kTrackId);
    });
}

Atom TrackHeaderAtom(const MovieParts& parts) {
    return SmallFullAtom(kTrackHeaderAtom, kTrackEnabledInMovieInPreviewInPoster,
                         [&](BigEndianWriter& out) {
                             out.U32(parts.now);
                             out.U32(parts.now);
                             out.U32(kTrackId);
                             out.U32(0);
                             out.U32(parts.trackDuration);
                             out.Zeros(8);
                             out.U16(0);  // layer
                             out.U16(0);  // alternate group
                             out.U16(static_cast<std::uint16_t>(parts.track->volume));
                             out.U16(0);
                             PutMatrix(out);
                             out.U32(static_cast<std::uint32_t>(parts.track->width));
                             out.U32(static_cast<std::uint32_t>(parts.track->height));
                         });
}

Atom EditListAtom(const TrackRecord& track) {
    return SmallFullAtom(kEditListAtom, kNoFlags, [&](BigEndianWriter& out) {
        out.U32(static_cast<std::uint32_t>(track.edits.size()));
        for (const TrackEdit& edit : track.edits) {
            out.U32(static_cast<std::uint32_t>(edit.duration));
            out.U32(static_cast<std::uint32_t>(edit.mediaTime));
            out.U32(fixed1);
        }
    });
}

Atom EditsAtom(const TrackRecord& track) {
    std::vector<Atom> children;
    children.push_back(EditListAtom(track));
    return ContainerAtom(kEditsAtom, std::move(children));
}

Atom MediaHeaderAtom(const MovieParts& parts) {
    return SmallFullAtom(kMediaHeaderAtom, kNoFlags, [&](BigEndianWriter& out) {
        out.U32(parts.now);
        out.U32(parts.now);
        out.U32(static_cast<std::uint32_t>(parts.media->timeScale));
        out.U32(static_cast<std::uint32_t>(parts.media->samples.TotalDuration()));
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

Atom VideoMediaHeaderAtom() {
    return SmallFullAtom(kVideoMediaHeaderAtom, kVideoMediaHeaderFlags, [](BigEndianWriter& out) {
        out.U16(kDitherCopy);
        out.U16(0x8000);
        out.U16(0x8000);
        out.U16(0x8000);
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

Atom DataReferenceAtom(const MovieParts& parts) {
    return SmallFullAtom(kDataReferenceAtom, kNoFlags, [&](BigEndianWriter& out) {
        out.U32(static_cast<std::uint32_t>(parts.dataReferences.size()));
        for (const Atom& entry : parts.dataReferences) {
            entry.WriteTo(out);
        }
    });
}

Atom DataInformationAtom(const MovieParts& parts) {
    std::vector<Atom> children;
    children.push_back(DataReferenceAtom(parts));
    return ContainerAtom(kDataInformationAtom, std::move(children));
}

// The description as the caller filled it, in big-endian order. A media that never got a sample
// has none; it gets a blank one of the track's size, since readers want one entry.
void PutImageDescription(BigEndianWriter& out, const MovieParts& parts) {
    ImageDescription d{};
    if (parts.media->description) {
        d = *parts.media->description;
    } else {
        d.idSize = sizeof(ImageDescription);
        d.dataRefIndex = 1;
        d.width = static_cast<std::int16_t>(parts.track->width >> 16);
        d.height = static_cast<std::int16_t>(parts.track->height >> 16);
    }
    if (parts.samplesInMovie) {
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

Atom SampleDescriptionAtom(const MovieParts& parts) {
    return SmallFullAtom(kSampleDescriptionAtom, kNoFlags, [&](BigEndianWriter& out) {
        out.U32(1);  // one description
        PutImageDescription(out, parts);
    });
}

Atom SampleTableAtom(const MovieParts& parts) {
    std::vector<Atom> children;
    children.push_back(SampleDescriptionAtom(parts));
    for (Atom& table : SampleTableAtoms(parts.media->samples)) {
        children.push_back(std::move(table));
    }
    return ContainerAtom(kSampleTableAtom, std::move(children));
}

Atom MediaInformationAtom(const MovieParts& parts) {
    std::vector<Atom> children;
    children.push_back(VideoMediaHeaderAtom());
    children.push_back(HandlerAtom(kDataHandlerType, kAliasDataRefType, "Tarnwick alias handler"));
    children.push_back(DataInformationAtom(parts));
    children.push_back(SampleTableAtom(parts));
    return ContainerAtom(kMediaInformationAtom, std::move(children));
}

Atom MediaAtom(const MovieParts& parts) {
    std::vector<Atom> children;
    children.push_back(MediaHeaderAtom(parts));
    children.push_back(HandlerAtom(kMediaHandlerType, VideoMediaType, "Tarnwick video handler"));
    children.push_back(MediaInformationAtom(parts));
    return ContainerAtom(kMediaAtom, std::move(children));
}

Atom TrackAtom(const MovieParts& parts) {
    std::vector<Atom> children;
    children.push_back(TrackHeaderAtom(parts));
    if (!parts.track->edits.empty()) {
        children.push_back(EditsAtom(*parts.track));
    }
    children.push_back(MediaAtom(parts));
    return ContainerAtom(kTrackAtom, std::move(children));
}

// The movie's user data: the mark by which a later run knows this file for one of its own movies,
// which alone it may replace. Readers skip an item they do not know.
Atom UserDataAtom() {
    std::vector<Atom> items;
    items.push_back(LeafAtom(kMovieMarkType, std::string(kMovieMarkText)));
    return ContainerAtom(kUserDataAtom, std::move(items));
}

// Nothing when a data reference cannot be made into an alias entry.
std::optional<MovieParts> GatherParts(const MovieRecord& movie, const std::string& moviePath) {
    MovieParts parts;
    parts.now = SecondsSince1904();
    const TrackRecord* track = FindTrack(movie.track);
    const MediaRecord* media = track != nullptr ? FindMedia(track->media) : nullptr;
    if (media == nullptr) {
        return parts;
    }
    std::optional<std::vector<Atom>> dataReferences = DataReferenceEntries(*media, moviePath);
    if (!dataReferences) {
        return std::nullopt;
    }
    parts.track = track;
    parts.media = media;
    parts.timeScale = media->timeScale;
    parts.samplesInMovie = media->samplesInMovie;
    parts.dataReferences = std::move(*dataReferences);
    for (const TrackEdit& edit : track->edits) {
        parts.trackDuration += static_cast<std::uint32_t>(edit.duration);
    }
    return parts;
}

}  // namespace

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
    if (parts->track != nullptr) {
        children.push_back(TrackAtom(*parts));
    }
    children.push_back(UserDataAtom());
    Atom movieAtom = ContainerAtom(kMovieAtom, std::move(children));
    if (movieAtom.Size() > std::numeric_limits<std::uint32_t>::max()) {
        return std::nullopt;
    }
    return movieAtom;
}

}  // namespace tarnwick::runtime
