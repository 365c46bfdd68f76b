#include "runtime/media_kinds.h"

#include <algorithm>
#include <cstring>

#include "runtime/movie_atoms.h"

namespace tarnwick::runtime {
namespace {

// The description in the caller's bytes, when they hold all of it.
template <typename Description>
std::optional<Description> CopiedFrom(const char* bytes, std::size_t size) {
    Description description;
    if (size < sizeof description) {
        return std::nullopt;
    }
    std::memcpy(&description, bytes, sizeof description);
    return description;
}

std::optional<MediaDescription> ImageDescriptionIn(const char* bytes, std::size_t size) {
    return CopiedFrom<ImageDescription>(bytes, size);
}

// Version 0, or version 2 when the head says so.
std::optional<MediaDescription> SoundDescriptionIn(const char* bytes, std::size_t size) {
    const std::optional<SoundDescription> head = CopiedFrom<SoundDescription>(bytes, size);
    if (head && head->version == 2) {
        return CopiedFrom<SoundDescriptionV2>(bytes, size);
    }
    return head;
}

// The fields, then the source's name: the bytes after them that the stated size counts, as far
// as the caller's bytes go.
std::optional<MediaDescription> TimeCodeDescriptionIn(const char* bytes, std::size_t size) {
    const std::optional<TimeCodeDescription> fields = CopiedFrom<TimeCodeDescription>(bytes, size);
    if (!fields) {
        return std::nullopt;
    }
    TimeCodeMediaDescription description;
    static_cast<TimeCodeDescription&>(description) = *fields;
    const std::size_t stated =
        fields->descSize > 0 ? static_cast<std::size_t>(fields->descSize) : 0;
    if (stated > sizeof *fields) {
        description.sourceName.assign(bytes + sizeof *fields,
                                      std::min(stated, size) - sizeof *fields);
    }
    return description;
}

// The kinds, one row each; the atoms a row names are movie_atoms.h's.
constexpr MediaKind kMediaKinds[] = {
    {.mediaType = VideoMediaType,
     .handlerName = "Tarnwick video handler",
     .trackHasSize = true,
     .trackHasVolume = false,
     .layout = SampleLayout::SamplePerRecord,
     .mediaInformationHeader = VideoMediaHeaderAtom,
     .descriptionIn = ImageDescriptionIn,
     .putDescription = PutImageDescription},
    {.mediaType = SoundMediaType,
     .handlerName = "Tarnwick sound handler",
     .trackHasSize = false,
     .trackHasVolume = true,
     .layout = SampleLayout::ChunksOfSampleFrames,
     .mediaInformationHeader = SoundMediaHeaderAtom,
     .descriptionIn = SoundDescriptionIn,
     .putDescription = PutSoundDescription},
    {.mediaType = TimeCodeMediaType,
     .handlerName = "Tarnwick timecode handler",
     .trackHasSize = false,
     .trackHasVolume = false,
     .layout = SampleLayout::SamplePerRecord,
     .mediaInformationHeader = TimeCodeMediaHeaderAtom,
     .descriptionIn = TimeCodeDescriptionIn,
     .putDescription = PutTimeCodeDescription},
};

}  // namespace

const MediaKind* FindMediaKind(OSType mediaType) {
    for (const MediaKind& kind : kMediaKinds) {
        if (kind.mediaType == mediaType) {
            return &kind;
        }
    }
    return nullptr;
}

// A media made otherwise than by NewTrackMedia has the record's default type, video's.
const MediaKind& KindOf(const MediaRecord& media) {
    const MediaKind* kind = FindMediaKind(media.type);
    return kind != nullptr ? *kind : kMediaKinds[0];
}

}  // namespace tarnwick::runtime
