#include "movie/quicktime_movie.h"

#include <cstring>
#include <initializer_list>

namespace {

constexpr OSType kCreatorCode = FourCharCode('T', 'V', 'O', 'D');
constexpr OSType kVendor = FourCharCode('Z', 'O', 'R', 'V');
constexpr std::int32_t kCreateFlags =
    createMovieFileDeleteCurFile | createMovieFileDontCreateResFile;
constexpr std::uint32_t kOutputReferenceFlags = 0;
constexpr std::uint32_t kSourceReferenceFlags = 1;
constexpr std::size_t kLongestCompressorName = 31;
constexpr std::uint64_t kLargestSampleSize = 0xFFFFFFFFu;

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
        case dskFulErr:
        case ioErr:
            return FramePlacement::MovieUnwritable;
        default:
            return FramePlacement::MovieFull;
    }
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

bool CQuickTimeMovie::CreateMovieFile(const char* path) {
    OSErr error =
        MakeDataReference(path, kOutputReferenceFlags, &outputDataRef_, &outputDataRefType_);
    if (error == noErr) {
        error = CreateMovieStorage(outputDataRef_, outputDataRefType_, kCreatorCode, smSystemScript,
                                   kCreateFlags, &dataHandler_, &movie_);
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
    OSType type = 0;
    if (MakeDataReference(sourcePath, kSourceReferenceFlags, &sourceDataRef_, &type) != noErr) {
        return false;
    }
    auto* description = reinterpret_cast<ImageDescription*>(*sampleDescription_);
    if (AddMediaDataRef(media_, &description->dataRefIndex, sourceDataRef_, type) != noErr) {
        return false;
    }
    BeginMediaEdits(media_);
    return true;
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
    SampleReference64Record record{};
    record.dataOffset.lo = static_cast<std::uint32_t>(start);
    record.dataOffset.hi = static_cast<std::int32_t>(start >> 32);
    record.dataSize = static_cast<std::uint32_t>(end - start);
    record.durationPerSample = duration;
    record.numberOfSamples = 1;
    record.sampleFlags = 0;  // a sync sample: the scanner finds key frames only
    TimeValue sampleTime = 0;
    OSErr result = noErr;
    if (kind_ == MovieKind::Reference) {
        result = AddMediaSampleReferences64(media_, sampleDescription_, 1, &record, &sampleTime);
    } else {
        // The source is the data reference that the sample description names.
        const auto* description = reinterpret_cast<const ImageDescription*>(*sampleDescription_);
        result = AddMediaSampleFromDataRef64(media_, description->dataRefIndex, sampleDescription_,
                                             &record, &sampleTime);
    }
    const FramePlacement placement = PlacementOf(result);
    if (placement == FramePlacement::MovieUnwritable) {
        lastError_ = result;  // the movie is lost: why, for the could-not-create line
    }
    return placement;
}

std::optional<std::uint64_t> CQuickTimeMovie::FreeSpace() const {
    wide bytes{};
    if (dataHandler_ == nullptr || DataHGetFreeSpace64(dataHandler_, &bytes) != noErr) {
        return std::nullopt;
    }
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(bytes.hi)) << 32) | bytes.lo;
}

bool CQuickTimeMovie::FitsOneSample(std::uint64_t start, std::uint64_t end) {
    return start < end && end - start <= kLargestSampleSize;
}

CQuickTimeMovie::StoreResult CQuickTimeMovie::Close(OldMovie oldMovie) {
    FinishMedia();
    const StoreResult result = StoreMovie(oldMovie);
    DisposeHandles();
    return result;
}

void CQuickTimeMovie::Discard() {
    CloseStorage();
    ReleaseMovie();
    DisposeHandles();
}

void CQuickTimeMovie::FinishMedia() {
    if (media_ == nullptr) {
        return;
    }
    EndMediaEdits(media_);
    TimeValue duration = GetMediaDuration(media_);
    InsertMediaIntoTrack(track_, 0, 0, duration, fixed1);
}

CQuickTimeMovie::StoreResult CQuickTimeMovie::StoreMovie(OldMovie oldMovie) {
    OSErr err = noErr;
    if (movie_ != nullptr && dataHandler_ != nullptr) {
        if (oldMovie == OldMovie::Keep) {
            err = ReopenStorageKeepingOldMovie();
        }
        if (err == noErr) {
            err = AddMovieToStorage(movie_, dataHandler_);
        }
    }
    CloseStorage();
    ReleaseMovie();
    if (err == noErr) {
        return StoreResult::Stored;
    }
    // Only a movie that may be replaced stands at the path once the movie file is created: a
    // storage that keeps it finds it there.
    if (err == dupFNErr && oldMovie == OldMovie::Keep) {
        return StoreResult::OldMovieKept;
    }
    lastError_ = err;
    return StoreResult::Failed;
}

// The storage CreateMovieFile made may replace an old movie. One made without
// createMovieFileDeleteCurFile refuses with dupFNErr, when it is made and again when the movie is
// stored, wherever something stands at the path: the old movie cannot be lost even to a file
// that appears meanwhile. The empty movie that comes with it is not needed.
OSErr CQuickTimeMovie::ReopenStorageKeepingOldMovie() {
    CloseStorage();
    Movie unused = nullptr;
    const OSErr err =
        CreateMovieStorage(outputDataRef_, outputDataRefType_, kCreatorCode, smSystemScript,
                           kCreateFlags & ~createMovieFileDeleteCurFile, &dataHandler_, &unused);
    if (unused != nullptr) {
        DisposeMovie(unused);
    }
    return err;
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
}

void CQuickTimeMovie::DisposeHandles() {
    for (Handle* handle : {&sourceDataRef_, &outputDataRef_, &sampleDescription_}) {
        if (*handle != nullptr) {
            DisposeHandle(*handle);
            *handle = nullptr;
        }
    }
}
