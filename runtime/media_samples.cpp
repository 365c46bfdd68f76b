// Adding samples to a media: references to data elsewhere, or copies into the movie's own media
// data. A record is one sample, or one chunk of sample frames, as the media's kind keeps them
// (media_kinds.h).
#include <cstring>
#include <limits>
#include <type_traits>
#include <variant>

#include "runtime/errors.h"
#include "runtime/handles.h"
#include "runtime/media_kinds.h"
#include "runtime/movie_objects.h"
#include "runtime/movie_storage.h"
#include "runtime/no_throw.h"

namespace tarnwick::runtime {
namespace {

// Keeps the stored sample tables well inside the 32-bit sizes of their atoms.
constexpr std::size_t kMaxSamplesPerMedia = 100'000'000;

// The description a handle holds, when it is a live handle holding a whole one of the kind the
// media takes.
std::optional<MediaDescription> DescriptionIn(const MediaRecord& media,
                                              SampleDescriptionHandle handle) {
    const HandleBlock block = FindHandleBlock(handle);
    if (block.data == nullptr) {
        return std::nullopt;
    }
    return KindOf(media).descriptionIn(block.data, block.size);
}

// The size a description says it has must be its kind's; a sound one must state its frames.
bool WellFormed(const ImageDescription& d) {
    return d.idSize == sizeof d;
}

template <typename Sound>
bool WellFormed(const Sound& d) {
    return d.descSize == sizeof d && BytesPerFrame(d) != 0;
}

// A timecode description's size counts the source's name after its fields.
bool WellFormed(const TimeCodeMediaDescription& d) {
    return d.descSize >= 0 && static_cast<std::size_t>(d.descSize) ==
                                  sizeof(TimeCodeDescription) + d.sourceName.size();
}

std::int16_t DataRefIndexOf(const MediaDescription& description) {
    return std::visit([](const auto& d) { return d.dataRefIndex; }, description);
}

// Byte for byte; a timecode description's fields so, and then its source's name.
template <typename Description>
bool Alike(const Description& a, const Description& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool Alike(const TimeCodeMediaDescription& a, const TimeCodeMediaDescription& b) {
    return std::memcmp(static_cast<const TimeCodeDescription*>(&a),
                       static_cast<const TimeCodeDescription*>(&b),
                       sizeof(TimeCodeDescription)) == 0 &&
           a.sourceName == b.sourceName;
}

// Whether two descriptions are of one kind and alike.
bool SameDescription(const MediaDescription& a, const MediaDescription& b) {
    if (a.index() != b.index()) {
        return false;
    }
    return std::visit(
        [&](const auto& d) { return Alike(d, std::get<std::decay_t<decltype(d)>>(b)); }, a);
}

// Every sample of a media uses one description; the first sample added fixes it.
OSErr CheckDescription(const MediaRecord& media, const MediaDescription& description) {
    if (!std::visit([](const auto& d) { return WellFormed(d); }, description)) {
        return paramErr;
    }
    const std::int16_t dataRefIndex = DataRefIndexOf(description);
    if (dataRefIndex < 1 || static_cast<std::size_t>(dataRefIndex) > media.dataReferences.size()) {
        return badDataRefIndex;
    }
    if (media.description && !SameDescription(*media.description, description)) {
        return paramErr;
    }
    return noErr;
}

std::uint64_t OffsetOf(const SampleReference64Record& record) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(record.dataOffset.hi)) << 32) |
           record.dataOffset.lo;
}

// One sample per record: a size from 1 to 2^32-1 at an offset below 2^63 (with the whole sample
// below it too), and a positive duration. A sound media's record (frameBytes not 0) is a chunk
// instead: numberOfSamples sample frames of duration 1 filling its size, kept as one piece whose
// duration is its frame count.
std::optional<SampleReference> SampleFrom(const SampleReference64Record& record,
                                          std::uint32_t frameBytes) {
    const std::uint64_t offset = OffsetOf(record);
    const std::uint64_t limit = std::uint64_t{1} << 63;
    if (record.dataSize == 0 || offset >= limit || limit - offset < record.dataSize) {
        return std::nullopt;
    }
    if (frameBytes != 0) {
        if (record.numberOfSamples < 1 || record.durationPerSample != 1 ||
            std::uint64_t{frameBytes} * static_cast<std::uint32_t>(record.numberOfSamples) !=
                record.dataSize) {
            return std::nullopt;
        }
        return SampleReference{offset, record.dataSize, record.numberOfSamples, true};
    }
    if (record.numberOfSamples != 1 || record.durationPerSample <= 0) {
        return std::nullopt;
    }
    return SampleReference{offset, record.dataSize, record.durationPerSample,
                           (record.sampleFlags & mediaSampleNotSync) == 0};
}

// How many samples, or chunks of sample frames, the media keeps.
std::size_t PieceCount(const MediaRecord& media) {
    return KindOf(media).layout == SampleLayout::ChunksOfSampleFrames ? media.soundChunks.Count()
                                                                      : media.samples.Count();
}

// Checks every record before any is added, so that a refused call adds nothing.
OSErr CheckRecords(const MediaRecord& media, const SampleReference64Record* records,
                   std::int32_t count, std::uint32_t frameBytes) {
    std::int64_t duration = MediaDuration(media);
    for (std::int32_t i = 0; i < count; ++i) {
        const std::optional<SampleReference> sample = SampleFrom(records[i], frameBytes);
        if (!sample) {
            return paramErr;
        }
        duration += sample->duration;
    }
    if (duration > std::numeric_limits<TimeValue>::max()) {
        return invalidDuration;
    }
    if (PieceCount(media) + static_cast<std::size_t>(count) > kMaxSamplesPerMedia) {
        return paramErr;
    }
    return noErr;
}

// What every added sample must pass: a live media and description, and records it can take.
OSErr CheckSamples(const MediaRecord* media, SampleDescriptionHandle sampleDescriptionH,
                   const SampleReference64Record* records, std::int32_t count,
                   std::optional<MediaDescription>& description) {
    if (media == nullptr) {
        return invalidMedia;
    }
    description = DescriptionIn(*media, sampleDescriptionH);
    if (!description) {
        return nilHandleErr;
    }
    if (count < 1 || records == nullptr) {
        return paramErr;
    }
    if (const OSErr error = CheckDescription(*media, *description); error != noErr) {
        return error;
    }
    return CheckRecords(*media, records, count, BytesPerFrame(*description));
}

// Appends count checked samples, sampleAt(i) giving each; the time of the first, or memFullErr.
template <typename SampleAt>
OSErr AppendSamples(MediaRecord& media, const MediaDescription& description, std::int32_t count,
                    SampleAt&& sampleAt, TimeValue* sampleTime) {
    return NoThrow<OSErr>(memFullErr, [&] {
        const TimeValue firstSampleTime = static_cast<TimeValue>(MediaDuration(media));
        media.description = description;
        const bool chunks = KindOf(media).layout == SampleLayout::ChunksOfSampleFrames;
        for (std::int32_t i = 0; i < count; ++i) {
            const SampleReference sample = sampleAt(i);
            if (chunks) {
                media.soundChunks.Append(
                    {sample.offset, static_cast<std::uint32_t>(sample.duration)});
            } else {
                media.samples.Append(sample);
            }
        }
        if (sampleTime != nullptr) {
            *sampleTime = firstSampleTime;
        }
        return noErr;
    });
}

// The media data of the movie that holds the media, kept by the movie's storage.
OSErr FindMoviesMediaData(const MediaRecord& media, MediaDataFile*& mediaData) {
    const MovieRecord* movie = FindMovieOfMedia(media);
    if (movie == nullptr || !movie->storage) {
        return paramErr;  // a movie without storage has nowhere to keep data
    }
    return FindMediaData(*movie->storage, mediaData);
}

}  // namespace
}  // namespace tarnwick::runtime

using namespace tarnwick::runtime;

extern "C" OSErr AddMediaSampleReferences64(Media theMedia,
                                            SampleDescriptionHandle sampleDescriptionH,
                                            std::int32_t numberOfSampleReferences,
                                            SampleReference64Record* sampleRefs,
                                            TimeValue* sampleTime) {
    MediaRecord* media = FindMedia(theMedia);
    std::optional<MediaDescription> description;
    if (const OSErr error = CheckSamples(media, sampleDescriptionH, sampleRefs,
                                         numberOfSampleReferences, description);
        error != noErr) {
        return error;
    }
    if (media->samplesInMovie) {
        return paramErr;
    }
    return AppendSamples(
        *media, *description, numberOfSampleReferences,
        [&](std::int32_t i) { return *SampleFrom(sampleRefs[i], BytesPerFrame(*description)); },
        sampleTime);
}

// The bytes go into the movie's own media data; the handle stays the caller's.
extern "C" OSErr AddMediaSample(Media theMedia, Handle dataIn, std::int32_t inOffset,
                                std::uint32_t size, TimeValue durationPerSample,
                                SampleDescriptionHandle sampleDescriptionH,
                                std::int32_t numberOfSamples, std::int16_t sampleFlags,
                                TimeValue* sampleTime) {
    MediaRecord* media = FindMedia(theMedia);
    SampleReference64Record record{};
    record.dataSize = size;
    record.durationPerSample = durationPerSample;
    record.numberOfSamples = numberOfSamples;
    record.sampleFlags = sampleFlags;
    std::optional<MediaDescription> description;
    if (const OSErr error = CheckSamples(media, sampleDescriptionH, &record, 1, description);
        error != noErr) {
        return error;
    }
    const HandleBlock data = FindHandleBlock(dataIn);
    if (data.data == nullptr) {
        return nilHandleErr;
    }
    if (inOffset < 0 || data.size < static_cast<std::size_t>(inOffset) ||
        data.size - static_cast<std::size_t>(inOffset) < size) {
        return paramErr;
    }
    if (!media->samplesInMovie && PieceCount(*media) > 0) {
        return paramErr;
    }
    return NoThrow<OSErr>(memFullErr, [&] {
        MediaDataFile* mediaData = nullptr;
        if (const OSErr error = FindMoviesMediaData(*media, mediaData); error != noErr) {
            return error;
        }
        SampleReference sample = *SampleFrom(record, BytesPerFrame(*description));
        std::uint64_t placedAt = 0;
        const OSErr written = mediaData->Append(data.data + inOffset, size, placedAt);
        if (written != noErr) {
            return written;
        }
        sample.offset = placedAt;
        const OSErr added = AppendSamples(
            *media, *description, 1, [&](std::int32_t) { return sample; }, sampleTime);
        if (added != noErr) {
            mediaData->DropFrom(placedAt);
            return added;
        }
        media->samplesInMovie = true;
        return noErr;
    });
}
