/*
 * Keeps the open movies, tracks and media in three registries that map the opaque references given
 * to callers onto their records, and implements the calls that build them. A movie lists its
 * tracks, each track names its movie and at most one media, and each media names its track. The C
 * entry points look up every reference they take before using it, returning an error or null for
 * an unknown one. Work that may throw runs inside NoThrow, which turns a failure into memFullErr
 * or null.
 */
#include "runtime/movie_objects.h"

#include <limits>
#include <memory>
#include <type_traits>

#include "runtime/data_references.h"
#include "runtime/errors.h"
#include "runtime/handles.h"
#include "runtime/media_kinds.h"
#include "runtime/no_throw.h"
#include "runtime/registry.h"

namespace tarnwick::runtime {
namespace {

// A function-local static is built on first use, so a call made during another file's static
// initialization still finds it ready.
Registry<MovieRecord>& Movies() {
    static Registry<MovieRecord> movies;
    return movies;
}

Registry<TrackRecord>& Tracks() {
    static Registry<TrackRecord> tracks;
    return tracks;
}

Registry<MediaRecord>& Medias() {
    static Registry<MediaRecord> medias;
    return medias;
}

// Called only inside NoThrow, so a throwing allocation here yields a null media; a given reference
// becomes index 1.
Media NewMedia(Track track, OSType type, TimeScale timeScale,
               std::optional<std::string> dataReference) {
    auto media = std::make_unique<MediaRecord>();
    media->type = type;
    media->track = track;
    media->timeScale = timeScale;
    if (dataReference) {
        media->dataReferences.push_back(*dataReference);
    }
    return Medias().Add(std::move(media));
}

}  // namespace

MovieRecord* FindMovie(Movie movie) {
    return Movies().Find(movie);
}

TrackRecord* FindTrack(Track track) {
    return Tracks().Find(track);
}

MediaRecord* FindMedia(Media media) {
    return Medias().Find(media);
}

// Null when either the media's track or that track's movie is unknown.
MovieRecord* FindMovieOfMedia(const MediaRecord& media) {
    const TrackRecord* track = FindTrack(media.track);
    return track != nullptr ? FindMovie(track->movie) : nullptr;
}

// Sound counts the frames across its chunks; video and timecode sum their samples' durations.
std::int64_t MediaDuration(const MediaRecord& media) {
    return KindOf(media).layout == SampleLayout::ChunksOfSampleFrames
               ? media.soundChunks.TotalFrames()
               : media.samples.TotalDuration();
}

// Only 16-bit samples count, at two bytes per channel: 2 channels give 4; 8-bit sound or 0
// channels give 0.
std::uint32_t BytesPerFrame(const SoundDescription& d) {
    return d.version == 0 && d.sampleSize == 16 && d.numChannels > 0
               ? static_cast<std::uint32_t>(d.numChannels) * 2
               : 0;
}

std::uint32_t BytesPerFrame(const SoundDescriptionV2& d) {
    // The record must state exactly this struct's size and one frame per packet; then a packet's
    // bytes are a frame's, e.g. 6 for stereo 24-bit.
    return d.version == 2 && d.sizeOfStructOnly == sizeof d && d.constLPCMFramesPerAudioPacket == 1
               ? d.constBytesPerAudioPacket
               : 0;
}

std::uint32_t BytesPerFrame(const MediaDescription& description) {
    // Dispatches on the alternative held; image and timecode descriptions give 0.
    return std::visit(
        [](const auto& d) -> std::uint32_t {
            using Kind = std::decay_t<decltype(d)>;
            if constexpr (std::is_same_v<Kind, SoundDescription> ||
                          std::is_same_v<Kind, SoundDescriptionV2>) {
                return BytesPerFrame(d);
            } else {
                return 0;
            }
        },
        description);
}

std::int64_t InMovieTimeScale(std::int64_t duration, TimeScale mediaTimeScale,
                              TimeScale movieTimeScale) {
    if (mediaTimeScale == movieTimeScale) {
        return duration;
    }
    // Ceiling division; mediaTimeScale must be positive, which NewTrackMedia demands. 1001 units
    // at 30000 in a 600 scale: (600600 + 29999) / 30000 = 21, not the truncated 20.
    return (duration * movieTimeScale + mediaTimeScale - 1) / mediaTimeScale;
}

TimeScale MovieTimeScale(const MovieRecord& movie) {
    // Only the first track counts: while it has no media the default applies even if later tracks
    // have one.
    const TrackRecord* track = movie.tracks.empty() ? nullptr : FindTrack(movie.tracks.front());
    const MediaRecord* media = track != nullptr ? FindMedia(track->media) : nullptr;
    return media != nullptr ? media->timeScale : kDefaultMovieTimeScale;
}

std::int64_t TrackDurationInMovie(const TrackRecord& track, TimeScale movieTimeScale) {
    const MediaRecord* media = FindMedia(track.media);
    std::int64_t duration = 0;
    // Each edit is converted on its own, so two edits of 1001 at 30000 give 21 + 21 = 42 in a 600
    // scale, where their sum alone would give 41. With no media found, durations are taken
    // unconverted.
    for (const TrackEdit& edit : track.edits) {
        duration += media != nullptr
                        ? InMovieTimeScale(edit.duration, media->timeScale, movieTimeScale)
                        : edit.duration;
    }
    return duration;
}

Movie NewEmptyMovie() {
    return NoThrow<Movie>(nullptr, [] { return Movies().Add(std::make_unique<MovieRecord>()); });
}

OSErr ReferToTrack(Track track, Track refTrack, OSType type) {
    TrackRecord* record = FindTrack(track);
    const TrackRecord* target = FindTrack(refTrack);
    if (record == nullptr || target == nullptr) {
        return invalidTrack;
    }
    // Unknown tracks are reported before the same-movie rule; a repeated call adds a second
    // identical entry.
    if (track == refTrack || record->movie != target->movie) {
        return paramErr;
    }
    return NoThrow<OSErr>(memFullErr, [&] {
        record->references.push_back({type, refTrack});
        return noErr;
    });
}

}  // namespace tarnwick::runtime

using namespace tarnwick::runtime;

// The movie stores a track's width and height as unsigned 16.16 values, so a side of 32768 or
// more, whose Fixed value has its top bit set, is taken as it stands.
extern "C" Track NewMovieTrack(Movie theMovie, Fixed width, Fixed height,
                               std::int16_t trackVolume) {
    MovieRecord* movie = FindMovie(theMovie);
    if (movie == nullptr) {
        return nullptr;
    }
    return NoThrow<Track>(nullptr, [&] {
        // Reserving first means the push_back after the track is registered cannot reallocate and
        // throw, which would leave a registered track missing from the movie's list.
        movie->tracks.reserve(movie->tracks.size() + 1);
        auto track = std::make_unique<TrackRecord>();
        track->width = width;
        track->height = height;
        track->volume = trackVolume;
        track->movie = theMovie;
        movie->tracks.push_back(Tracks().Add(std::move(track)));
        return movie->tracks.back();
    });
}

// A data reference given here becomes the media's first; without one the media has none yet.
extern "C" Media NewTrackMedia(Track theTrack, OSType mediaType, TimeScale timeScale,
                               Handle dataRef, OSType dataRefType) {
    TrackRecord* track = FindTrack(theTrack);
    // Null for an unknown track, one that already has a media, a kind not admitted, or a
    // non-positive time scale, which would break InMovieTimeScale's division.
    if (track == nullptr || track->media != nullptr || FindMediaKind(mediaType) == nullptr ||
        timeScale <= 0) {
        return nullptr;
    }
    std::optional<std::string> dataReference;
    if (dataRef != nullptr) {
        dataReference = FindDataReferencePath(dataRef, dataRefType);
        // A reference whose path cannot be found fails the call rather than making a media without
        // it.
        if (!dataReference) {
            return nullptr;
        }
    }
    return NoThrow<Media>(nullptr, [&] {
        track->media = NewMedia(theTrack, mediaType, timeScale, dataReference);
        return track->media;
    });
}

extern "C" OSErr AddMediaDataRef(Media theMedia, std::int16_t* index, Handle dataRef,
                                 OSType dataRefType) {
    MediaRecord* media = FindMedia(theMedia);
    if (media == nullptr) {
        return invalidMedia;
    }
    // An empty handle is told apart (nilHandleErr) from a reference that names no usable path
    // (paramErr).
    if (FindHandleBlock(dataRef).data == nullptr) {
        return nilHandleErr;
    }
    const std::optional<std::string> path = FindDataReferencePath(dataRef, dataRefType);
    if (!path) {
        return paramErr;
    }
    // The index returned is 1-based in 16 bits: with 32766 entries the new one gets 32767; with
    // 32767 the call is refused.
    if (media->dataReferences.size() >= std::numeric_limits<std::int16_t>::max()) {
        return paramErr;
    }
    return NoThrow<OSErr>(memFullErr, [&] {
        media->dataReferences.push_back(*path);
        // The new count is the new reference's index: a media made with a reference gets 2 for its
        // next one.
        if (index != nullptr) {
            *index = static_cast<std::int16_t>(media->dataReferences.size());
        }
        return noErr;
    });
}

// Samples may be added at any time; beginning and ending edits only check the reference.
extern "C" OSErr BeginMediaEdits(Media theMedia) {
    return FindMedia(theMedia) != nullptr ? noErr : invalidMedia;
}

extern "C" OSErr EndMediaEdits(Media theMedia) {
    return FindMedia(theMedia) != nullptr ? noErr : invalidMedia;
}

extern "C" TimeValue GetMediaDuration(Media theMedia) {
    const MediaRecord* media = FindMedia(theMedia);
    return media == nullptr ? 0 : static_cast<TimeValue>(MediaDuration(*media));
}

// Places media time mediaTime..mediaTime+mediaDuration at the end of the track (trackStart is
// the track's current end in the movie's time scale, or -1 for it) at rate 1.0. A duration of 0
// inserts nothing.
extern "C" OSErr InsertMediaIntoTrack(Track theTrack, TimeValue trackStart, TimeValue mediaTime,
                                      TimeValue mediaDuration, Fixed mediaRate) {
    TrackRecord* track = FindTrack(theTrack);
    if (track == nullptr) {
        return invalidTrack;
    }
    const MediaRecord* media = FindMedia(track->media);
    if (media == nullptr) {
        return invalidMedia;
    }
    const MovieRecord* movie = FindMovie(track->movie);
    // A track whose movie is unknown is measured in its media's own scale.
    const TimeScale movieTimeScale = movie != nullptr ? MovieTimeScale(*movie) : media->timeScale;
    const std::int64_t trackEnd = TrackDurationInMovie(*track, movieTimeScale);
    // Only appending at rate 1.0 is taken: with the track ending at 600, a trackStart of 600 or -1
    // passes and 0 is refused.
    if (mediaRate != fixed1 || (trackStart != -1 && trackStart != trackEnd)) {
        return paramErr;
    }
    // The media range is summed in 64 bits, so large TimeValues cannot wrap before the comparison.
    if (mediaTime < 0 || mediaDuration < 0 ||
        std::int64_t{mediaTime} + mediaDuration > MediaDuration(*media) ||
        trackEnd + mediaDuration > std::numeric_limits<TimeValue>::max()) {
        return invalidDuration;
    }
    // Returns before allocating, so an empty insert leaves no edit.
    if (mediaDuration == 0) {
        return noErr;
    }
    return NoThrow<OSErr>(memFullErr, [&] {
        track->edits.push_back({mediaTime, mediaDuration});
        return noErr;
    });
}

extern "C" void DisposeMovie(Movie theMovie) {
    const MovieRecord* movie = FindMovie(theMovie);
    if (movie == nullptr) {
        return;
    }
    // Each track's media goes first, then the track; the movie record is removed last because this
    // loop reads its list of tracks.
    for (const Track track : movie->tracks) {
        if (const TrackRecord* record = FindTrack(track)) {
            Medias().Remove(record->media);
        }
        Tracks().Remove(track);
    }
    Movies().Remove(theMovie);
}
