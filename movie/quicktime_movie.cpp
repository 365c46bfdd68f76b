#include "movie/quicktime_movie.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <limits>

#include "movie/extra_routines.h"
#include "movie/movie_failure.h"

namespace {

constexpr OSType kCreatorCode = FourCharCode('T', 'V', 'O', 'D');
constexpr OSType kVendor = FourCharCode('Z', 'O', 'R', 'V');
constexpr std::int32_t kCreateFlags =
    createMovieFileDeleteCurFile | createMovieFileDontCreateResFile;
constexpr std::uint32_t kOutputReferenceFlags = 0;
constexpr std::uint32_t kSourceReferenceFlags = 1;
constexpr std::size_t kLongestCompressorName = 31;
constexpr std::uint64_t kLargestSampleSize = 0xFFFFFFFFu;
constexpr std::int16_t kFullVolume = 0x100;
constexpr OSType kBigEndian16 = FourCharCode('t', 'w', 'o', 's');
constexpr OSType kLittleEndian16 = FourCharCode('s', 'o', 'w', 't');
constexpr OSType kLinearPCM = FourCharCode('l', 'p', 'c', 'm');
constexpr std::int32_t kLargestFixedRate = 0xFFFF;
// A sample of 2 GiB or more, or one the memory cannot hold, is not copied: the frame is left out
// as one no movie takes.
constexpr OSErr kSampleTooLargeToHold = -108;

// Makes a data reference to a UTF-8 path in the native path style. Both paths, the output's and
// the source's, take this road so that each names the file the user gave.
OSErr MakeDataReference(const char* path, std::uint32_t flags, Handle* dataRef, OSType* type) {
    CFStringRef text = CFStringCreateWithCString(nullptr, path, kCFStringEncodingUTF8);
    OSErr err = QTNewDataReferenceFromFullPathCFString(text, kQTNativeDefaultPathStyle, flags,
                                                       dataRef, type);
    CFRelease(text);
    return err;
}

// A frame the runtime refused for a reason other than its size.
FramePlacement PlacementOf(OSErr result) {
    switch (result) {
        case noErr:
            return FramePlacement::Placed;
        case readErr:
            return FramePlacement::Unreadable;
        case userCanceledErr:
            return FramePlacement::Stopped;
        case dskFulErr:
        case fsDataTooBigErr:
        case ioErr:
            return FramePlacement::MovieUnwritable;
        default:
            return FramePlacement::MovieFull;
    }
}

// Gives the media its data reference to the source, whose index goes straight into the sample
// description, and opens the media for samples.
bool ReferToSource(Media media, const char* sourcePath, Handle& dataRef, std::int16_t* index) {
    OSType type = 0;
    if (MakeDataReference(sourcePath, kSourceReferenceFlags, &dataRef, &type) != noErr) {
        return false;
    }
    if (AddMediaDataRef(media, index, dataRef, type) != noErr) {
        return false;
    }
    BeginMediaEdits(media);
    return true;
}

// The record of count samples of the given duration each in the bytes [start, end), sync ones.
SampleReference64Record RecordOf(std::uint64_t start, std::uint64_t end, TimeValue duration,
                                 std::int32_t count) {
    SampleReference64Record record{};
    record.dataOffset.lo = static_cast<std::uint32_t>(start);
    record.dataOffset.hi = static_cast<std::int32_t>(start >> 32);
    record.dataSize = static_cast<std::uint32_t>(end - start);
    record.durationPerSample = duration;
    record.numberOfSamples = count;
    record.sampleFlags = 0;
    return record;
}

// Reads the samples' bytes through the tool's reader, which knows what it read and gave up, into
// bytes (grown to hold them: size is what it holds) and hands them to the movie services, which
// only write them. The bytes of a sample are held whole for that.
OSErr CopySamples(SampleSource& source, Handle& bytes, std::uint32_t& size, Media media,
                  Handle description, const SampleReference64Record& record,
                  TimeValue* sampleTime) {
    const std::uint64_t start =
        (static_cast<std::uint64_t>(static_cast<std::uint32_t>(record.dataOffset.hi)) << 32) |
        record.dataOffset.lo;
    constexpr auto kLargestHandle = static_cast<std::uint32_t>(std::numeric_limits<Size>::max());
    if (record.dataSize > kLargestHandle) {
        return kSampleTooLargeToHold;
    }
    if (bytes == nullptr || size < record.dataSize) {
        if (bytes != nullptr) {
            DisposeHandle(bytes);
        }
        // Frames grow and shrink a little around a size: half as much again spares most regrowths.
        size = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(kLargestHandle, std::uint64_t{size} * 3 / 2));
        size = std::max(size, record.dataSize);
        bytes = NewHandleClear(static_cast<Size>(size));
        if (bytes == nullptr) {
            size = 0;
            return kSampleTooLargeToHold;
        }
    }
    switch (source.Read(start, start + record.dataSize, reinterpret_cast<unsigned char*>(*bytes))) {
        case SampleRead::Read:
            return AddMediaSample(media, bytes, 0, record.dataSize, record.durationPerSample,
                                  description, record.numberOfSamples, record.sampleFlags,
                                  sampleTime);
        case SampleRead::Unreadable:
            return readErr;
        case SampleRead::Stopped:
            return userCanceledErr;
    }
    return readErr;
}

// Gives a handle back to the movie services, once.
void Release(Handle& handle) {
    if (handle != nullptr) {
        DisposeHandle(handle);
        handle = nullptr;
    }
}

// Whether a sound description states the format: integers of 2, 3 or 4 bytes, floats of 4.
bool Describable(const SoundFormat& format) {
    const bool integer = format.encoding == SampleEncoding::Integer && format.bytesPerSample >= 2 &&
                         format.bytesPerSample <= 4;
    const bool single = format.encoding == SampleEncoding::Float && format.bytesPerSample == 4;
    return (integer || single) && format.channels > 0 && format.rate > 0;
}

// 16-bit integers at a rate that 16.16 holds take the version 0 description every reader knows.
// Everything else is linear PCM in a version 2 description, which ffmpeg, GStreamer and MPlayer
// read alike; the version 1 formats ('in24', 'in32', 'fl32' with an 'enda' atom) are not read
// little-endian by every one of them.
bool TakesVersion0(const SoundFormat& format) {
    return format.bytesPerSample == 2 && format.encoding == SampleEncoding::Integer &&
           format.rate <= kLargestFixedRate;
}

// Fills the description into a cleared handle of its size.
void DescribeSound(const SoundFormat& format, Handle handle) {
    if (TakesVersion0(format)) {
        auto* d = reinterpret_cast<SoundDescription*>(*handle);
        d->descSize = sizeof(SoundDescription);
        d->dataFormat = format.bigEndian ? kBigEndian16 : kLittleEndian16;
        d->numChannels = format.channels;
        d->sampleSize = 16;
        d->sampleRate = static_cast<std::uint32_t>(format.rate) << 16;
        return;
    }
    auto* d = reinterpret_cast<SoundDescriptionV2*>(*handle);
    d->descSize = sizeof(SoundDescriptionV2);
    d->dataFormat = kLinearPCM;
    d->version = 2;
    d->always3 = 3;
    d->always16 = 16;
    d->alwaysMinus2 = -2;
    d->always65536 = 0x10000;
    d->sizeOfStructOnly = sizeof(SoundDescriptionV2);
    d->audioSampleRate = format.rate;
    d->numAudioChannels = static_cast<std::uint32_t>(format.channels);
    d->always7F000000 = 0x7F000000;
    d->constBitsPerChannel = static_cast<std::uint32_t>(format.bytesPerSample) * 8;
    d->formatSpecificFlags =
        kLinearPCMFormatFlagIsPacked |
        (format.encoding == SampleEncoding::Float ? kLinearPCMFormatFlagIsFloat
                                                  : kLinearPCMFormatFlagIsSignedInteger) |
        (format.bigEndian ? kLinearPCMFormatFlagIsBigEndian : 0);
    d->constBytesPerAudioPacket = static_cast<std::uint32_t>(format.BytesPerFrame());
    d->constLPCMFramesPerAudioPacket = 1;
}

}  // namespace

// A writer given up halfway never takes the place of a movie the user already has.
CQuickTimeMovie::~CQuickTimeMovie() {
    Close(OldMovie::Keep);
}

bool CQuickTimeMovie::CanReferTo(const char* path) {
    Handle dataRef = nullptr;
    OSType type = 0;
    const OSErr error = MakeDataReference(path, kSourceReferenceFlags, &dataRef, &type);
    if (error == noErr) {
        DisposeHandle(dataRef);
    }
    return error != couldNotResolveDataRef;
}

bool CQuickTimeMovie::CanCopySamples() {
    return ServesExtraRoutine(RoutineSelector::AddMediaSample);
}

// What stands at the path is judged before any of the movie services is asked, and the library
// writes the movie under a fresh hidden name beside the path (MoviePlacement), where creating the
// storage can harm nothing; Close moves it into place.
bool CQuickTimeMovie::CreateMovieFile(const char* path) {
    OSErr error = placement_.Prepare(path);
    if (error == noErr) {
        error = MakeDataReference(placement_.HiddenPath().c_str(), kOutputReferenceFlags,
                                  &outputDataRef_, &outputDataRefType_);
    }
    if (error == noErr) {
        error = CreateMovieStorage(outputDataRef_, outputDataRefType_, kCreatorCode, smSystemScript,
                                   kCreateFlags, &dataHandler_, &movie_);
    }
    if (error != noErr) {
        RemoveHiddenFile();
    }
    lastError_ = error;
    return error == noErr;
}

bool CQuickTimeMovie::AddVideoTrack(std::uint16_t width, std::uint16_t height, OSType codecType,
                                    const char* compressorName, std::uint16_t timeScale,
                                    const char* sourcePath) {
    Fixed trackWidth = FixRatio(static_cast<std::int16_t>(width), 1);
    Fixed trackHeight = FixRatio(static_cast<std::int16_t>(height), 1);
    track_ = NewMovieTrack(movie_, trackWidth, trackHeight, 0);
    if (track_ == nullptr) {
        return false;
    }
    if (!FillSampleDescription(width, height, codecType, compressorName)) {
        return false;
    }
    media_ = NewTrackMedia(track_, VideoMediaType, timeScale, nullptr, 0);
    if (media_ == nullptr) {
        return false;
    }
    auto* description = reinterpret_cast<ImageDescription*>(*sampleDescription_);
    return ReferToSource(media_, sourcePath, sourceDataRef_, &description->dataRefIndex);
}

bool CQuickTimeMovie::FillSampleDescription(std::uint16_t width, std::uint16_t height,
                                            OSType codecType, const char* compressorName) {
    // The name field holds a length byte and at most 31 characters.
    if (std::strlen(compressorName) > kLongestCompressorName) {
        return false;
    }
    sampleDescription_ = NewHandleClear(sizeof(ImageDescription));
    if (sampleDescription_ == nullptr) {
        return false;
    }
    auto* description = reinterpret_cast<ImageDescription*>(*sampleDescription_);
    description->idSize = sizeof(ImageDescription);
    description->cType = codecType;
    description->version = 1;
    description->vendor = kVendor;
    description->width = static_cast<std::int16_t>(width);
    description->height = static_cast<std::int16_t>(height);
    c2pstrcpy(description->name, compressorName);
    return true;
}

FramePlacement CQuickTimeMovie::AddFrame(std::uint64_t start, std::uint64_t end,
                                         std::int32_t duration) {
    if (!FitsOneSample(start, end)) {
        return FramePlacement::TooLarge;
    }
    // A sync sample: the scanner finds key frames only.
    SampleReference64Record record = RecordOf(start, end, duration, 1);
    return AddSamples(media_, sampleDescription_, record);
}

// A track that failed halfway stays in the movie without samples, as a track the movie services
// store empty or leave out; its handles go back at once, and the numbers stay those of the
// tracks added.
bool CQuickTimeMovie::AddSoundTrack(const SoundFormat& format, const char* sourcePath) {
    if (!Describable(format)) {
        return false;
    }
    soundTracks_.reserve(soundTracks_.size() + 1);
    SoundTrack sound;
    if (!MakeSoundTrack(format, sourcePath, sound)) {
        Release(sound.dataRef);
        Release(sound.description);
        return false;
    }
    soundTracks_.push_back(sound);
    return true;
}

bool CQuickTimeMovie::MakeSoundTrack(const SoundFormat& format, const char* sourcePath,
                                     SoundTrack& sound) {
    sound.track = NewMovieTrack(movie_, 0, 0, kFullVolume);
    if (sound.track == nullptr) {
        return false;
    }
    sound.description = NewHandleClear(TakesVersion0(format) ? sizeof(SoundDescription)
                                                             : sizeof(SoundDescriptionV2));
    if (sound.description == nullptr) {
        return false;
    }
    DescribeSound(format, sound.description);
    sound.bytesPerFrame = static_cast<std::uint32_t>(format.BytesPerFrame());
    sound.media = NewTrackMedia(sound.track, SoundMediaType, format.rate, nullptr, 0);
    if (sound.media == nullptr) {
        return false;
    }
    auto* description = reinterpret_cast<SoundDescription*>(*sound.description);
    return ReferToSource(sound.media, sourcePath, sound.dataRef, &description->dataRefIndex);
}

FramePlacement CQuickTimeMovie::AddSoundChunk(std::size_t track, std::uint64_t start,
                                              std::uint64_t end) {
    if (!FitsOneSample(start, end)) {
        return FramePlacement::TooLarge;
    }
    if (track >= soundTracks_.size()) {
        return FramePlacement::MovieFull;
    }
    const SoundTrack& sound = soundTracks_[track];
    if ((end - start) % sound.bytesPerFrame != 0) {
        return FramePlacement::MovieFull;
    }
    // Each sample frame lasts one tick of the media's time scale, the sample rate.
    const auto frames = static_cast<std::int32_t>((end - start) / sound.bytesPerFrame);
    SampleReference64Record record = RecordOf(start, end, 1, frames);
    return AddSamples(sound.media, sound.description, record);
}

// A reference to the samples (the source is the data reference the description names), or a copy
// of their bytes from the source of sample bytes.
FramePlacement CQuickTimeMovie::AddSamples(Media media, Handle description,
                                           SampleReference64Record& record) {
    TimeValue sampleTime = 0;
    OSErr result = ioErr;  // a QuickTime that cannot copy loses a self-contained movie
    if (kind_ == MovieKind::Reference) {
        result = AddMediaSampleReferences64(media, description, 1, &record, &sampleTime);
    } else if (CanCopySamples() && samples_ != nullptr) {
        result = CopySamples(*samples_, sampleBytes_.handle, sampleBytes_.size, media, description,
                             record, &sampleTime);
    }
    const FramePlacement placement = PlacementOf(result);
    if (placement == FramePlacement::MovieUnwritable) {
        lastError_ = result;  // the movie is lost: why, for the could-not-create line
    }
    return placement;
}

std::optional<std::uint64_t> CQuickTimeMovie::FreeSpace() const {
    wide bytes{};
    if (dataHandler_ == nullptr || !ServesExtraRoutine(RoutineSelector::DataHGetFreeSpace64) ||
        DataHGetFreeSpace64(dataHandler_, &bytes) != noErr) {
        return std::nullopt;
    }
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(bytes.hi)) << 32) | bytes.lo;
}

bool CQuickTimeMovie::FitsOneSample(std::uint64_t start, std::uint64_t end) {
    return start < end && end - start <= kLargestSampleSize;
}

CQuickTimeMovie::StoreResult CQuickTimeMovie::Close(OldMovie oldMovie) {
    FinishMedia(media_, track_);
    for (const SoundTrack& sound : soundTracks_) {
        FinishMedia(sound.media, sound.track);
    }
    const StoreResult result = StoreMovie(oldMovie);
    DisposeHandles();
    return result;
}

void CQuickTimeMovie::Discard() {
    CloseStorage();
    ReleaseMovie();
    RemoveHiddenFile();
    DisposeHandles();
}

void CQuickTimeMovie::FinishMedia(Media media, Track track) {
    if (media == nullptr) {
        return;
    }
    EndMediaEdits(media);
    TimeValue duration = GetMediaDuration(media);
    InsertMediaIntoTrack(track, 0, 0, duration, fixed1);
}

CQuickTimeMovie::StoreResult CQuickTimeMovie::StoreMovie(OldMovie oldMovie) {
    const bool toStore = movie_ != nullptr && dataHandler_ != nullptr;
    if (toStore) {
        placement_.StoreBegins();
    }
    OSErr err = toStore ? AddMovieToStorage(movie_, dataHandler_) : noErr;
    CloseStorage();
    ReleaseMovie();
    StoreResult result = StoreResult::Stored;
    if (err == noErr && toStore) {
        result = PlaceMovie(oldMovie, err);
    } else if (err != noErr) {
        result = StoreResult::Failed;
    }
    RemoveHiddenFile();  // what is still there was not placed
    if (result == StoreResult::Failed) {
        lastError_ = err;
    }
    return result;
}

// Only an entry judged right before may be replaced, and nothing at all where an old movie is
// to be kept.
CQuickTimeMovie::StoreResult CQuickTimeMovie::PlaceMovie(OldMovie oldMovie, OSErr& err) {
    switch (placement_.Place(oldMovie == OldMovie::Replace, err)) {
        case MoviePlacement::Outcome::Placed:
            return StoreResult::Stored;
        case MoviePlacement::Outcome::Taken:
            return oldMovie == OldMovie::Keep ? StoreResult::OldMovieKept : StoreResult::Failed;
        case MoviePlacement::Outcome::Failed:
            break;
    }
    return StoreResult::Failed;
}

void CQuickTimeMovie::RemoveHiddenFile() {
    placement_.Remove();
}

void CQuickTimeMovie::CloseStorage() {
    if (dataHandler_ != nullptr) {
        CloseMovieStorage(dataHandler_);
        CloseComponent(dataHandler_);
    }
    dataHandler_ = nullptr;
}

void CQuickTimeMovie::ReleaseMovie() {
    if (movie_ != nullptr) {
        DisposeMovie(movie_);
    }
    movie_ = nullptr;
    media_ = nullptr;
    track_ = nullptr;
    for (SoundTrack& sound : soundTracks_) {
        sound.media = nullptr;
        sound.track = nullptr;
    }
}

// The sound tracks go with their handles: no chunk is taken after the movie is released.
void CQuickTimeMovie::DisposeHandles() {
    for (Handle* handle : {&sourceDataRef_, &outputDataRef_, &sampleDescription_}) {
        Release(*handle);
    }
    for (SoundTrack& sound : soundTracks_) {
        Release(sound.dataRef);
        Release(sound.description);
    }
    soundTracks_.clear();
    Release(sampleBytes_.handle);
}

MovieFailure CQuickTimeMovie::LastFailure() const {
    return MovieFailureOf(lastError_);
}
