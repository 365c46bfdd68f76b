/*
 * Wraps the movie services into a session that a test drives in order. Create makes the storage
 * and the movie. AddVideoTrack builds the track, the sample description, the media and the source
 * data reference. AddFrame or CopyFrame then add samples, and Close ends the edits, inserts the
 * media, stores the movie and releases everything. The members carry these handles between calls,
 * so AddFrame and CopyFrame rely on AddVideoTrack having succeeded. Close nulls every member, so a
 * second Close, such as the destructor's, stores nothing and returns noErr.
 */
#include "tests/runtime/movie_session.h"

#include <algorithm>
#include <fstream>

namespace tarnwick::test {

Handle MakeDataReference(const std::string& path, QTPathStyle style) {
    CFStringRef text = CFStringCreateWithCString(nullptr, path.c_str(), kCFStringEncodingUTF8);
    Handle dataRef = nullptr;
    OSType type = 0;
    const OSErr error = QTNewDataReferenceFromFullPathCFString(text, style, 0, &dataRef, &type);
    CFRelease(text);
    // Any error from the conversion yields null, never a half-made reference.
    return error == noErr ? dataRef : nullptr;
}

OSErr MovieSession::Create(const std::string& moviePath, std::int32_t flags,
                           StorageMaker makeStorage) {
    // outputRef_ is held until Close disposes it, and the storage maker's result is returned
    // unchanged.
    outputRef_ = MakeDataReference(moviePath);
    return makeStorage(outputRef_, FourCharCode('a', 'l', 'i', 's'),
                       FourCharCode('T', 'V', 'O', 'D'), smSystemScript, flags, &dataHandler_,
                       &movie_);
}

OSErr MovieSession::AddVideoTrack(const std::string& sourcePath, const VideoFormat& format) {
    track_ = NewMovieTrack(movie_, FixRatio(static_cast<std::int16_t>(format.width), 1),
                           FixRatio(static_cast<std::int16_t>(format.height), 1), 0);
    description_ = NewHandleClear(sizeof(ImageDescription));
    // If either allocation fails, the call returns -1 and whatever was made stays in its member
    // until Close.
    if (track_ == nullptr || description_ == nullptr) {
        return -1;
    }
    auto* d = reinterpret_cast<ImageDescription*>(*description_);
    d->idSize = sizeof(ImageDescription);
    d->cType = FourCharCode('V', 'X', 'H', 'D');
    d->version = 1;
    d->vendor = FourCharCode('Z', 'O', 'R', 'V');
    d->width = static_cast<std::int16_t>(format.width);
    d->height = static_cast<std::int16_t>(format.height);
    c2pstrcpy(d->name, "Vellix HD");
    media_ = NewTrackMedia(track_, VideoMediaType, format.timeScale, nullptr, 0);
    if (media_ == nullptr) {
        return -1;
    }
    sourcePath_ = sourcePath;
    sourceRef_ = MakeDataReference(sourcePath);
    if (sourceRef_ == nullptr) {
        return -1;
    }
    // Writing the index into the description ties every later sample to the source file's
    // reference.
    const OSErr error =
        AddMediaDataRef(media_, &d->dataRefIndex, sourceRef_, FourCharCode('a', 'l', 'i', 's'));
    // Edits begin even when AddMediaDataRef failed, and its error is still returned.
    BeginMediaEdits(media_);
    return error;
}

SampleReference64Record SampleRecord(std::uint64_t offset, std::uint32_t size, TimeValue duration,
                                     bool sync) {
    SampleReference64Record record{};
    // The 64-bit offset is split into halves, so 0x100000020 gives hi 1 and lo 0x20.
    record.dataOffset.lo = static_cast<std::uint32_t>(offset);
    record.dataOffset.hi = static_cast<std::int32_t>(offset >> 32);
    record.dataSize = size;
    record.durationPerSample = duration;
    record.numberOfSamples = 1;
    record.sampleFlags = sync ? 0 : mediaSampleNotSync;
    return record;
}

OSErr MovieSession::AddFrame(std::uint64_t offset, std::uint32_t size, TimeValue duration,
                             bool sync) {
    SampleReference64Record record = SampleRecord(offset, size, duration, sync);
    TimeValue sampleTime = 0;
    return AddMediaSampleReferences64(media_, description_, 1, &record, &sampleTime);
}

OSErr MovieSession::CopyFrame(std::uint64_t offset, std::uint32_t size, TimeValue duration,
                              bool sync) {
    std::ifstream source(sourcePath_, std::ios::binary | std::ios::ate);
    const auto length = static_cast<std::uint64_t>(source.tellg());
    // Clamps the read to the bytes the source holds. For a 64-byte source, offset 48 and size 32
    // give held 16, and an offset past the end gives 0. The sample is still declared as size
    // bytes.
    const std::uint64_t held = offset < length ? std::min<std::uint64_t>(size, length - offset) : 0;
    Handle bytes = NewHandleClear(static_cast<Size>(held));
    source.seekg(static_cast<std::streamoff>(offset));
    source.read(*bytes, static_cast<std::streamsize>(held));
    TimeValue sampleTime = 0;
    const OSErr result = AddMediaSample(media_, bytes, 0, size, duration, description_, 1,
                                        sync ? std::int16_t{0} : mediaSampleNotSync, &sampleTime);
    DisposeHandle(bytes);
    return result;
}

OSErr MovieSession::Close() {
    OSErr stored = noErr;
    if (media_ != nullptr) {
        EndMediaEdits(media_);
        // Places the whole media at track time 0 at normal rate (fixed1).
        InsertMediaIntoTrack(track_, 0, 0, GetMediaDuration(media_), fixed1);
    }
    // Stores only when Create produced both a movie and a data handler; otherwise stored stays
    // noErr.
    if (movie_ != nullptr && dataHandler_ != nullptr) {
        stored = AddMovieToStorage(movie_, dataHandler_);
        CloseMovieStorage(dataHandler_);
        CloseComponent(dataHandler_);
    }
    DisposeMovie(movie_);
    movie_ = nullptr;
    dataHandler_ = nullptr;
    media_ = nullptr;
    track_ = nullptr;
    // Each handle is nulled after disposal, so a later Close does not dispose it again.
    for (Handle* handle : {&sourceRef_, &outputRef_, &description_}) {
        DisposeHandle(*handle);
        *handle = nullptr;
    }
    return stored;
}

}  // namespace tarnwick::test
