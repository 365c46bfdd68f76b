// The QuickTime movie services that the repair tool calls, declared by their QuickTime names.
//
// Whoever answers these calls is not known here: the native build links our own runtime
// (runtime/), the Windows build reaches QuickTime.qts through the call stubs of qtml/, and the
// tests link a recording fake. Every routine takes and returns only 32-bit words or smaller on a
// 32-bit target, so one stack word carries each argument.
#pragma once

#include <cstdint>

extern "C" {

typedef std::int16_t OSErr;
typedef std::uint32_t OSType;
typedef std::int32_t Fixed;  // signed 16.16 fixed point
typedef std::int32_t TimeValue;
typedef std::int32_t TimeScale;
typedef std::int16_t ScriptCode;
typedef std::int32_t Size;
typedef char* Ptr;
typedef Ptr* Handle;

typedef struct MovieRecord* Movie;
typedef struct TrackRecord* Track;
typedef struct MediaRecord* Media;
typedef struct ComponentInstanceRecord* ComponentInstance;
typedef ComponentInstance DataHandler;

typedef const struct OpaqueCFString* CFStringRef;
typedef const void* CFTypeRef;
typedef const struct OpaqueCFAllocator* CFAllocatorRef;
typedef std::uint32_t CFStringEncoding;
typedef std::int32_t QTPathStyle;

typedef Handle SampleDescriptionHandle;

// Builds an OSType from its four characters, the first in the most significant byte.
constexpr OSType FourCharCode(char a, char b, char c, char d) {
    return (static_cast<OSType>(static_cast<unsigned char>(a)) << 24) |
           (static_cast<OSType>(static_cast<unsigned char>(b)) << 16) |
           (static_cast<OSType>(static_cast<unsigned char>(c)) << 8) |
           static_cast<OSType>(static_cast<unsigned char>(d));
}

constexpr OSErr noErr = 0;
// What becomes of a sample the writer copies, as far as it tells them apart: its bytes could not
// be read, the movie's disk is full, a write to the movie failed.
constexpr OSErr readErr = -19;
constexpr OSErr dskFulErr = -34;
constexpr OSErr ioErr = -36;
// Why a movie file could not be created or stored, as far as the caller tells them apart (and
// dskFulErr above).
constexpr OSErr bdNamErr = -37;                  // the name is too long for its folder
constexpr OSErr vLckdErr = -46;                  // the disk is read-only
constexpr OSErr dupFNErr = -48;                  // a file that may not be replaced has that name
constexpr OSErr permErr = -54;                   // no permission
constexpr OSErr dirNFErr = -120;                 // the folder does not exist
constexpr OSErr userCanceledErr = -128;          // the user asked to stop
constexpr OSErr notAFileErr = -1302;             // a folder where a file was expected
constexpr OSErr fsDataTooBigErr = -1310;         // the file grew past the size the system allows
constexpr OSErr deviceNotFileErr = -1450;        // a device where a file was expected
constexpr OSErr pipeNotFileErr = -1451;          // a pipe or socket where a file was expected
constexpr OSErr couldNotResolveDataRef = -2000;  // no data reference can name that file
constexpr CFStringEncoding kCFStringEncodingMacRoman = 0;
constexpr CFStringEncoding kCFStringEncodingUTF8 = 0x08000100;
constexpr QTPathStyle kQTNativeDefaultPathStyle = -1;
constexpr QTPathStyle kQTPOSIXPathStyle = 0;
constexpr ScriptCode smSystemScript = -2;
constexpr std::int32_t createMovieFileDeleteCurFile = static_cast<std::int32_t>(0x80000000u);
constexpr std::int32_t createMovieFileDontCreateResFile = 0x10000000;
constexpr std::int16_t mediaSampleNotSync = 1;
constexpr Fixed fixed1 = 0x10000;
constexpr OSType VideoMediaType = FourCharCode('v', 'i', 'd', 'e');
constexpr OSType SoundMediaType = FourCharCode('s', 'o', 'u', 'n');
constexpr OSType TimeCodeMediaType = FourCharCode('t', 'm', 'c', 'd');

// A 64-bit value as two 32-bit halves, the low half first.
struct wide {
    std::uint32_t lo;
    std::int32_t hi;
};

struct SampleReference64Record {
    wide dataOffset;
    std::uint32_t dataSize;
    TimeValue durationPerSample;
    std::int32_t numberOfSamples;
    std::int16_t sampleFlags;
};

// The sample description of a video media, as the caller fills it in native byte order.
// The runtime stores it big-endian in the movie.
#pragma pack(push, 2)
struct ImageDescription {
    std::int32_t idSize;
    OSType cType;
    std::int32_t resvd1;
    std::int16_t resvd2;
    std::int16_t dataRefIndex;
    std::int16_t version;
    std::int16_t revisionLevel;
    OSType vendor;
    std::int32_t temporalQuality;
    std::int32_t spatialQuality;
    std::int16_t width;
    std::int16_t height;
    Fixed hRes;
    Fixed vRes;
    std::int32_t dataSize;
    std::int16_t frameCount;
    unsigned char name[32];
    std::int16_t depth;
    std::int16_t clutID;
};
#pragma pack(pop)
static_assert(sizeof(ImageDescription) == 86, "an image description is 86 bytes");

// The sample descriptions of a sound media, as the caller fills them in native byte order; the
// runtime stores them big-endian. Version 0 names its format by dataFormat alone ('twos', 'sowt')
// and its rate in unsigned 16.16, so it holds rates below 65536. Version 2 describes linear PCM
// ('lpcm') of any rate by its flags; its first 36 bytes are laid out as version 0's. The sample
// of a sound media is one sample frame: one sample of every channel.
#pragma pack(push, 2)
struct SoundDescription {
    std::int32_t descSize;
    OSType dataFormat;
    std::int32_t resvd1;
    std::int16_t resvd2;
    std::int16_t dataRefIndex;
    std::int16_t version;
    std::int16_t revlevel;
    OSType vendor;
    std::int16_t numChannels;
    std::int16_t sampleSize;  // bits a sample
    std::int16_t compressionID;
    std::int16_t packetSize;
    std::uint32_t sampleRate;  // unsigned 16.16
};

struct SoundDescriptionV2 {
    std::int32_t descSize;
    OSType dataFormat;
    std::int32_t resvd1;
    std::int16_t resvd2;
    std::int16_t dataRefIndex;
    std::int16_t version;
    std::int16_t revLevel;
    OSType vendor;
    std::int16_t always3;
    std::int16_t always16;
    std::int16_t alwaysMinus2;
    std::int16_t always0;
    std::uint32_t always65536;
    std::uint32_t sizeOfStructOnly;
    double audioSampleRate;
    std::uint32_t numAudioChannels;
    std::int32_t always7F000000;
    std::uint32_t constBitsPerChannel;
    std::uint32_t formatSpecificFlags;
    std::uint32_t constBytesPerAudioPacket;
    std::uint32_t constLPCMFramesPerAudioPacket;
};
#pragma pack(pop)
static_assert(sizeof(SoundDescription) == 36, "a version 0 sound description is 36 bytes");
static_assert(sizeof(SoundDescriptionV2) == 72, "a version 2 sound description is 72 bytes");

// The formatSpecificFlags of linear PCM in a version 2 sound description.
constexpr std::uint32_t kLinearPCMFormatFlagIsFloat = 1;
constexpr std::uint32_t kLinearPCMFormatFlagIsBigEndian = 2;
constexpr std::uint32_t kLinearPCMFormatFlagIsSignedInteger = 4;
constexpr std::uint32_t kLinearPCMFormatFlagIsPacked = 8;

// The sample description of a timecode media, as the caller fills it in native byte order; the
// runtime stores its fields big-endian. It says how a sample, a 32-bit big-endian frame number as
// it lies in the media data, reads as hours, minutes, seconds and frames: frames of frameDuration
// in timeScale, numberOfFrames of them to a second (rounded up: 30 for 29.97). The source's name
// may follow the fields in the same handle, counted by descSize: an atom laid out as stored (a
// 'name' atom with the reel's name), which the runtime stores as given.
#pragma pack(push, 2)
struct TimeCodeDescription {
    std::int32_t descSize;  // the fields and the source's name after them
    OSType dataFormat;      // 'tmcd'
    std::int32_t resvd1;
    std::int16_t resvd2;
    std::int16_t dataRefIndex;
    std::int32_t resvd3;
    std::uint32_t flags;  // kTimeCodeDropFrame and the others below
    TimeScale timeScale;
    TimeValue frameDuration;
    std::uint8_t numberOfFrames;
    std::uint8_t resvd4;
};
#pragma pack(pop)
static_assert(sizeof(TimeCodeDescription) == 34, "a timecode description's fields are 34 bytes");

// The flags of a timecode description.
constexpr std::uint32_t kTimeCodeDropFrame = 0x1;
constexpr std::uint32_t kTimeCodeWrapsAt24Hours = 0x2;
constexpr std::uint32_t kTimeCodeNegativeTimesAllowed = 0x4;
constexpr std::uint32_t kTimeCodeCountsTape = 0x8;

// Start-up.
OSErr EnterMovies(void);
OSErr InitializeQTML(std::int32_t flags);
// Non-zero only when this runtime has already been initialised by InitializeQTML.
std::uint8_t QTMLIsInitialized(void);

// Memory Manager, fixed point and text utilities.
Handle NewHandleClear(Size byteCount);
void DisposeHandle(Handle h);
Fixed FixRatio(std::int16_t numer, std::int16_t denom);
void c2pstrcpy(unsigned char* dst, const char* src);

// Text objects.
CFStringRef CFStringCreateWithCString(CFAllocatorRef alloc, const char* cStr,
                                      CFStringEncoding encoding);
void CFRelease(CFTypeRef cf);

// Data references and movie storage.
OSErr QTNewDataReferenceFromFullPathCFString(CFStringRef filePath, QTPathStyle pathStyle,
                                             std::uint32_t flags, Handle* outDataRef,
                                             OSType* outDataRefType);
OSErr CreateMovieStorage(Handle dataRef, OSType dataRefType, OSType creator, ScriptCode scriptTag,
                         std::int32_t createMovieFileFlags, DataHandler* outDataHandler,
                         Movie* newmovie);
OSErr AddMovieToStorage(Movie theMovie, DataHandler dh);
OSErr CloseMovieStorage(DataHandler dh);
OSErr CloseComponent(ComponentInstance aComponentInstance);
// The free space, in bytes, of the volume that will hold the data handler's movie.
OSErr DataHGetFreeSpace64(DataHandler dh, wide* freeSize);
void DisposeMovie(Movie theMovie);

// Tracks and media.
Track NewMovieTrack(Movie theMovie, Fixed width, Fixed height, std::int16_t trackVolume);
Media NewTrackMedia(Track theTrack, OSType mediaType, TimeScale timeScale, Handle dataRef,
                    OSType dataRefType);
OSErr AddMediaDataRef(Media theMedia, std::int16_t* index, Handle dataRef, OSType dataRefType);
OSErr BeginMediaEdits(Media theMedia);
OSErr EndMediaEdits(Media theMedia);
// A sound media's record names a chunk: numberOfSamples sample frames of dataSize bytes in all,
// durationPerSample 1; each call's chunk stays a chunk of its own in the stored movie.
OSErr AddMediaSampleReferences64(Media theMedia, SampleDescriptionHandle sampleDescriptionH,
                                 std::int32_t numberOfSampleReferences,
                                 SampleReference64Record* sampleRefs, TimeValue* sampleTime);
// Adds numberOfSamples samples whose bytes are the size bytes at inOffset in the handle dataIn:
// they are written into the movie's own media data, after the samples added before, and the
// handle stays the caller's. A sound media's call adds one chunk of sample frames
// (durationPerSample 1, size the frames' bytes); a video media's one sample.
// A media holds either such samples or sample references, never both; a movie with them is
// stored with them, referring to no other file. Refusals add nothing: dskFulErr when the movie's
// disk is full, fsDataTooBigErr when the movie's file grew past the size the system allows it,
// ioErr when another write failed; after a failed write the movie can no longer be stored.
OSErr AddMediaSample(Media theMedia, Handle dataIn, std::int32_t inOffset, std::uint32_t size,
                     TimeValue durationPerSample, SampleDescriptionHandle sampleDescriptionH,
                     std::int32_t numberOfSamples, std::int16_t sampleFlags, TimeValue* sampleTime);
TimeValue GetMediaDuration(Media theMedia);
OSErr InsertMediaIntoTrack(Track theTrack, TimeValue trackStart, TimeValue mediaTime,
                           TimeValue mediaDuration, Fixed mediaRate);

}  // extern "C"
