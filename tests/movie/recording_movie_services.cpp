/*
 * Implements the movie service routines as C functions that write each call as a text line into
 * one shared MovieServiceRecording, which a test sets up and reads back. Service routines record
 * their arguments first, and most then look up their own name in the recording's failing map to
 * decide their result. References handed out are fixed addresses, and a name table lets each
 * recorded line show names instead of pointers. Counters in this file decide those names: the
 * first track is the video track and each later one a sound track, while handles and data
 * references are named by the order in which they are made relative to those tracks.
 * StartRecording must run before a test's calls, because it resets all of this state; sample
 * records, durations and snapshots of the sample descriptions collect in the recording.
 */
#include "tests/movie/recording_movie_services.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace {

MovieServiceRecording recording;
// The video track's sample description: the first handle NewHandleClear makes while this is null,
// and null again once that handle is disposed.
Handle descriptionHandle = nullptr;
std::vector<Handle> soundDescriptionHandles;  // by the sound track's place
// Counts NewMovieTrack calls, failed ones included; the first makes the video track, so the third
// call makes the sound track at place 1.
int tracksMade = 0;
// The sound track made last while it has no media yet: the next handle is its description.
int soundTrackWithoutMedia = -1;
// Names the next data reference: outputRef, then sourceRef, then a soundRef for the latest sound
// track.
int dataReferencesMade = 0;
// Only the first storage gets the handler under which AddMovieToStorage writes the file.
int storagesMade = 0;
// The text of the last string made, the path each data reference names, and the path of the
// reference the storage was made for: the movie's.
std::string lastText;
std::map<Handle, std::string> referencePaths;
// Path of the reference the latest CreateMovieStorage was given; AddMovieToStorage writes the
// stored movie there.
std::string outputPath;

// Fixed stand-ins for the references the fake hands out.
Movie const kMovie = reinterpret_cast<Movie>(0x1001);
Track const kTrack = reinterpret_cast<Track>(0x1002);
Media const kMedia = reinterpret_cast<Media>(0x1003);
DataHandler const kHandler = reinterpret_cast<DataHandler>(0x1004);
CFStringRef const kText = reinterpret_cast<CFStringRef>(0x1005);
// What a second CreateMovieStorage hands out.
DataHandler const kKeepingHandler = reinterpret_cast<DataHandler>(0x1006);
Movie const kSpareMovie = reinterpret_cast<Movie>(0x1007);
constexpr OSType kAliasType = FourCharCode('a', 'l', 'i', 's');
// The sound tracks and their media, by their places among the sound tracks.
constexpr std::uintptr_t kFirstSoundTrack = 0x2000;
// Sound tracks and sound media get separate address ranges, so SoundPlaceOf can tell sound media
// from video media by address alone.
constexpr std::uintptr_t kFirstSoundMedia = 0x3000;

// StartRecording seeds this table with the fixed references, and NewNamedHandle, NewMovieTrack and
// NewTrackMedia add to it.
std::map<const void*, std::string>& Names() {
    static std::map<const void*, std::string> names;
    return names;
}

// A reference never named, or named and since disposed, shows as "unknown".
std::string NameOf(const void* reference) {
    if (reference == nullptr) {
        return "null";
    }
    auto found = Names().find(reference);
    return found != Names().end() ? found->second : "unknown";
}

std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

std::string FourCC(OSType type) {
    std::string text = "'";
    for (int shift = 24; shift >= 0; shift -= 8) {
        text += static_cast<char>((type >> shift) & 0xFF);
    }
    return text + "'";
}

// The hidden name beside a movie's path, under which the writer has the movie stored, is new each
// run: it is recorded as "<folder>.tarnwick-N.part".
std::string ShownText(const std::string& text) {
    // With no separator, find_last_of gives npos and the +1 wraps to 0, so the whole text is the
    // name. "/clips/.tarnwick-123.part" becomes "/clips/.tarnwick-N.part"; any other name comes
    // back unchanged.
    const std::size_t nameStart = text.find_last_of("/\\") + 1;
    const std::string_view name = std::string_view(text).substr(nameStart);
    if (!name.starts_with(".tarnwick-") || !name.ends_with(".part")) {
        return text;
    }
    std::string shown(text, 0, nameStart);
    shown.append(".tarnwick-N.part");
    return shown;
}

// What a library stores for the movie: the file type and an empty movie atom.
void WriteStoredMovie(const std::string& path) {
    static const char kBytes[] =
        "\0\0\0\x14"
        "ftypqt  \0\0\0\0qt  "
        "\0\0\0\x08moov";
    std::ofstream(path, std::ios::binary).write(kBytes, sizeof kBytes - 1);
}

// Joins the arguments with ", ": Record("FixRatio", {"1920", "1"}) adds "FixRatio(1920, 1)".
void Record(const char* routine, std::initializer_list<std::string> arguments) {
    std::string line = std::string(routine) + "(";
    const char* separator = "";
    for (const std::string& argument : arguments) {
        line += separator + argument;
        separator = ", ";
    }
    recording.calls.push_back(line + ")");
}

// A failing entry whose value is noErr therefore does not make the routine fail.
OSErr Result(const char* routine) {
    auto found = recording.failing.find(routine);
    return found != recording.failing.end() ? found->second : noErr;
}

bool Fails(const char* routine) {
    return Result(routine) != noErr;
}

template <typename Reference>
Reference Hand(const char* routine, Reference reference) {
    // Callers record and advance their counters before this, so a failed reference still uses up
    // its name and place.
    return Fails(routine) ? nullptr : reference;
}

Handle NewNamedHandle(std::size_t size, const std::string& name) {
    // The handle is a block holding one pointer to a zeroed block of size bytes; DisposeHandle
    // frees both.
    auto handle = static_cast<Handle>(std::calloc(1, sizeof(Ptr)));
    *handle = static_cast<Ptr>(std::calloc(1, size));
    Names()[handle] = name;
    return handle;
}

// The name of a sound track's own reference: "soundTrack" for the first, "soundTrack2" for the
// second.
std::string SoundName(const char* stem, std::size_t place) {
    return place == 0 ? std::string(stem) : stem + std::to_string(place + 1);
}

Track SoundTrackAt(std::size_t place) {
    return reinterpret_cast<Track>(kFirstSoundTrack + place);
}

Media SoundMediaAt(std::size_t place) {
    return reinterpret_cast<Media>(kFirstSoundMedia + place);
}

// The place of a sound media among the sound tracks, or -1 for the video media.
int SoundPlaceOf(Media media) {
    // Only addresses within 0x1000 of kFirstSoundMedia are sound media, so kMedia and null both
    // give -1.
    const auto at = reinterpret_cast<std::uintptr_t>(media);
    return at >= kFirstSoundMedia && at < kFirstSoundMedia + 0x1000
               ? static_cast<int>(at - kFirstSoundMedia)
               : -1;
}

// The sound track's entry of a list kept by place, made when first asked for.
template <typename T>
T& AtPlace(std::vector<T>& list, int place) {
    // Grows the list with value-initialized entries (null handles, zero durations, zeroed
    // descriptions), so any place can be read before anything is stored there.
    if (list.size() <= static_cast<std::size_t>(place)) {
        list.resize(static_cast<std::size_t>(place) + 1);
    }
    return list[static_cast<std::size_t>(place)];
}

// Keeps a sample record the media took, and what it lasts.
void Keep(Media media, const SampleReference64Record& record) {
    // Sound media records go to soundChunks and that place's duration; all others go to samples
    // and mediaDuration. A record of 3 samples lasting 100 each adds 300.
    const int place = SoundPlaceOf(media);
    (place >= 0 ? recording.soundChunks : recording.samples).push_back(record);
    (place >= 0 ? AtPlace(recording.soundDurations, place) : recording.mediaDuration) +=
        record.durationPerSample * record.numberOfSamples;
}

}  // namespace

// Asking is not recorded and ignores failing; the answer is true for every routine a test did not
// list in unserved.
bool ServesExtraRoutine(RoutineSelector routine) {
    return std::find(recording.unserved.begin(), recording.unserved.end(), routine) ==
           recording.unserved.end();
}

MovieServiceRecording& StartRecording() {
    recording = MovieServiceRecording{};
    descriptionHandle = nullptr;
    soundDescriptionHandles.clear();
    tracksMade = 0;
    soundTrackWithoutMedia = -1;
    dataReferencesMade = 0;
    storagesMade = 0;
    lastText.clear();
    referencePaths.clear();
    outputPath.clear();
    // The fixed references are named again so every recording prints them the same way; names
    // given during an earlier recording are gone.
    Names() = {{kMovie, "movie"},          {kTrack, "track"}, {kMedia, "media"},
               {kHandler, "handler"},      {kText, "text"},   {kKeepingHandler, "keepingHandler"},
               {kSpareMovie, "spareMovie"}};
    return recording;
}

MovieServiceRecording& Recording() {
    return recording;
}

extern "C" {

OSErr EnterMovies(void) {
    Record("EnterMovies", {});
    return Result("EnterMovies");
}

OSErr InitializeQTML(std::int32_t flags) {
    Record("InitializeQTML", {std::to_string(flags)});
    return Result("InitializeQTML");
}

std::uint8_t QTMLIsInitialized(void) {
    Record("QTMLIsInitialized", {});
    return 0;
}

Handle NewHandleClear(Size byteCount) {
    Record("NewHandleClear", {std::to_string(byteCount)});
    if (Fails("NewHandleClear")) {
        return nullptr;
    }
    // After StartRecording, the first handle becomes the video description, whatever size is asked
    // for.
    if (descriptionHandle == nullptr) {
        descriptionHandle = NewNamedHandle(byteCount, "description");
        return descriptionHandle;
    }
    const int place = soundTrackWithoutMedia;
    // A handle becomes a sound description only while a sound track awaits its media and has none
    // yet; a second handle in that window, or any handle outside it, is sampleBytes.
    if (place < 0 || AtPlace(soundDescriptionHandles, place) != nullptr) {
        return NewNamedHandle(static_cast<std::size_t>(byteCount), "sampleBytes");
    }
    soundDescriptionHandles[static_cast<std::size_t>(place)] =
        NewNamedHandle(static_cast<std::size_t>(byteCount), SoundName("soundDescription", place));
    return soundDescriptionHandles[static_cast<std::size_t>(place)];
}

void DisposeHandle(Handle h) {
    Record("DisposeHandle", {NameOf(h)});
    Names().erase(h);
    if (h == descriptionHandle) {
        descriptionHandle = nullptr;
    }
    // Clears every sound slot holding this handle, so EndMediaEdits no longer reads the freed
    // block and a later handle can fill that place while its track still awaits media.
    std::replace(soundDescriptionHandles.begin(), soundDescriptionHandles.end(), h, Handle{});
    std::free(*h);
    std::free(h);
}

Fixed FixRatio(std::int16_t numer, std::int16_t denom) {
    Record("FixRatio", {std::to_string(numer), std::to_string(denom)});
    // Answers the numerator as a 16.16 value whatever the denominator: FixRatio(1920, 1) gives
    // 0x7800000, as in the recorded NewMovieTrack lines.
    return static_cast<Fixed>(static_cast<std::uint16_t>(numer)) << 16;
}

void c2pstrcpy(unsigned char* dst, const char* src) {
    Record("c2pstrcpy", {std::string("\"") + src + "\""});
    std::size_t length = std::strlen(src);
    dst[0] = static_cast<unsigned char>(length);
    std::memcpy(dst + 1, src, length);
}

CFStringRef CFStringCreateWithCString(CFAllocatorRef alloc, const char* cStr,
                                      CFStringEncoding encoding) {
    // Kept unchanged and before the failing check, so the next data reference maps to the full
    // path rather than its shown form.
    lastText = cStr;
    Record("CFStringCreateWithCString",
           {NameOf(alloc), std::string("\"").append(ShownText(cStr)).append("\""), Hex(encoding)});
    return Hand("CFStringCreateWithCString", kText);
}

void CFRelease(CFTypeRef cf) {
    Record("CFRelease", {NameOf(cf)});
}

// Names references by order: the first is outputRef and the second sourceRef; later ones are
// soundRef at place tracksMade-2. With the video track and one sound track made (tracksMade 2)
// this gives soundRef, and with a second sound track soundRef2; max keeps the place at 0 when
// fewer tracks exist.
OSErr QTNewDataReferenceFromFullPathCFString(CFStringRef filePath, QTPathStyle pathStyle,
                                             std::uint32_t flags, Handle* outDataRef,
                                             OSType* outDataRefType) {
    Record("QTNewDataReferenceFromFullPathCFString",
           {NameOf(filePath), std::to_string(pathStyle), std::to_string(flags)});
    // On failure nothing is counted or kept, so the next successful reference takes the name this
    // one would have had.
    if (OSErr err = Result("QTNewDataReferenceFromFullPathCFString")) {
        return err;
    }
    // Each reference after the video's is made for the sound track made last.
    const int made = dataReferencesMade++;
    *outDataRef =
        NewNamedHandle(4, made == 0   ? "outputRef"
                          : made == 1 ? "sourceRef"
                                      : SoundName("soundRef", std::max(tracksMade - 2, 0)));
    referencePaths[*outDataRef] = lastText;
    *outDataRefType = kAliasType;
    return noErr;
}

OSErr CreateMovieStorage(Handle dataRef, OSType dataRefType, OSType creator, ScriptCode scriptTag,
                         std::int32_t createMovieFileFlags, DataHandler* outDataHandler,
                         Movie* newmovie) {
    Record("CreateMovieStorage",
           {NameOf(dataRef), FourCC(dataRefType), FourCC(creator), std::to_string(scriptTag),
            Hex(static_cast<std::uint32_t>(createMovieFileFlags))});
    if (OSErr err = Result("CreateMovieStorage")) {
        return err;
    }
    // A failed call leaves storagesMade unchanged, so the next successful call still counts as
    // first.
    const bool first = storagesMade++ == 0;
    outputPath = referencePaths[dataRef];
    *outDataHandler = first ? kHandler : kKeepingHandler;
    *newmovie = first ? kMovie : kSpareMovie;
    return noErr;
}

OSErr AddMovieToStorage(Movie theMovie, DataHandler dh) {
    Record("AddMovieToStorage", {NameOf(theMovie), NameOf(dh)});
    const OSErr result = Result("AddMovieToStorage");
    // Only a successful add through the first storage's handler writes the file, so a second
    // storage leaves it untouched.
    if (result == noErr && dh == kHandler) {
        WriteStoredMovie(outputPath);
    }
    return result;
}

OSErr CloseMovieStorage(DataHandler dh) {
    Record("CloseMovieStorage", {NameOf(dh)});
    return Result("CloseMovieStorage");
}

OSErr CloseComponent(ComponentInstance aComponentInstance) {
    Record("CloseComponent", {NameOf(aComponentInstance)});
    return Result("CloseComponent");
}

OSErr DataHGetFreeSpace64(DataHandler dh, wide* freeSize) {
    Record("DataHGetFreeSpace64", {NameOf(dh)});
    // Splits the 64-bit answer into halves: 0x100000005 gives hi 1 and lo 5. Both halves are
    // written even when the call is set to fail.
    freeSize->lo = static_cast<std::uint32_t>(recording.freeSpace);
    freeSize->hi = static_cast<std::int32_t>(recording.freeSpace >> 32);
    return Result("DataHGetFreeSpace64");
}

void DisposeMovie(Movie theMovie) {
    Record("DisposeMovie", {NameOf(theMovie)});
}

Track NewMovieTrack(Movie theMovie, Fixed width, Fixed height, std::int16_t trackVolume) {
    Record("NewMovieTrack", {NameOf(theMovie), Hex(static_cast<std::uint32_t>(width)),
                             Hex(static_cast<std::uint32_t>(height)), std::to_string(trackVolume)});
    // Counted before Hand, so a failed track still takes its place and the next track is named
    // after it.
    const int made = tracksMade++;
    if (made == 0) {
        return Hand("NewMovieTrack", kTrack);
    }
    const int place = made - 1;
    Names()[SoundTrackAt(place)] = SoundName("soundTrack", place);
    // Marks this track as awaiting its media, so NewHandleClear makes this track's sound
    // description next.
    soundTrackWithoutMedia = place;
    return Hand("NewMovieTrack", SoundTrackAt(place));
}

Media NewTrackMedia(Track theTrack, OSType mediaType, TimeScale timeScale, Handle dataRef,
                    OSType dataRefType) {
    Record("NewTrackMedia", {NameOf(theTrack), FourCC(mediaType), std::to_string(timeScale),
                             NameOf(dataRef), std::to_string(dataRefType)});
    if (mediaType != SoundMediaType) {
        return Hand("NewTrackMedia", kMedia);
    }
    // The place is the track's offset from kFirstSoundTrack: soundTrack2, at offset 1, gets
    // soundMedia2.
    const auto place =
        static_cast<int>(reinterpret_cast<std::uintptr_t>(theTrack) - kFirstSoundTrack);
    Names()[SoundMediaAt(place)] = SoundName("soundMedia", place);
    // Closes the window in which NewHandleClear makes sound descriptions, even when the call is
    // set to fail.
    soundTrackWithoutMedia = -1;
    return Hand("NewTrackMedia", SoundMediaAt(place));
}

OSErr AddMediaDataRef(Media theMedia, std::int16_t* index, Handle dataRef, OSType dataRefType) {
    // The index must be written straight into the media's sample description.
    const int place = SoundPlaceOf(theMedia);
    // Picks the description belonging to the media: the sound description at its place, or the
    // video description for any other media.
    const Handle descriptionH =
        place >= 0 ? AtPlace(soundDescriptionHandles, place) : descriptionHandle;
    auto* description = reinterpret_cast<ImageDescription*>(*descriptionH);
    const std::string into = std::string("&").append(NameOf(descriptionH)).append(".dataRefIndex");
    // Shows whether index points at that description's dataRefIndex field, written e.g. as
    // "&description.dataRefIndex", or "elsewhere" for any other address.
    Record("AddMediaDataRef",
           {NameOf(theMedia), index == &description->dataRefIndex ? into : "elsewhere",
            NameOf(dataRef), FourCC(dataRefType)});
    if (OSErr err = Result("AddMediaDataRef")) {
        return err;
    }
    *index = 1;
    return noErr;
}

OSErr BeginMediaEdits(Media theMedia) {
    Record("BeginMediaEdits", {NameOf(theMedia)});
    return Result("BeginMediaEdits");
}

OSErr EndMediaEdits(Media theMedia) {
    Record("EndMediaEdits", {NameOf(theMedia)});
    const int place = SoundPlaceOf(theMedia);
    // Snapshots the description as it stands now. A sound description copies its descSize bytes,
    // capped at the size of SoundDescriptionV2, so fields past a shorter description keep what the
    // recording already held.
    if (place >= 0 && AtPlace(soundDescriptionHandles, place) != nullptr) {
        const auto* head = reinterpret_cast<const SoundDescription*>(
            *soundDescriptionHandles[static_cast<std::size_t>(place)]);
        std::memcpy(&AtPlace(recording.soundDescriptions, place), head,
                    std::min(static_cast<std::size_t>(head->descSize), sizeof(SoundDescriptionV2)));
    } else if (place < 0 && descriptionHandle != nullptr) {
        // The video description is copied whole. Snapshots are taken even when the call is set to
        // fail.
        std::memcpy(&recording.description, *descriptionHandle, sizeof(ImageDescription));
    }
    return Result("EndMediaEdits");
}

OSErr AddMediaSampleReferences64(Media theMedia, SampleDescriptionHandle sampleDescriptionH,
                                 std::int32_t numberOfSampleReferences,
                                 SampleReference64Record* sampleRefs, TimeValue* sampleTime) {
    Record("AddMediaSampleReferences64",
           {NameOf(theMedia), NameOf(sampleDescriptionH), std::to_string(numberOfSampleReferences),
            sampleTime != nullptr ? "&time" : "null"});
    if (OSErr err = Result("AddMediaSampleReferences64")) {
        return err;
    }
    // samples holds the video media's records, so with samplesTaken 2 and two such records kept,
    // the next call is recorded and then refused.
    if (recording.samples.size() >= recording.samplesTaken) {
        return -2014;  // invalidDuration
    }
    Keep(theMedia, *sampleRefs);
    return noErr;
}

OSErr AddMediaSample(Media theMedia, Handle dataIn, std::int32_t inOffset, std::uint32_t size,
                     TimeValue durationPerSample, SampleDescriptionHandle sampleDescriptionH,
                     std::int32_t numberOfSamples, std::int16_t sampleFlags,
                     TimeValue* sampleTime) {
    Record("AddMediaSample",
           {NameOf(theMedia), NameOf(dataIn), std::to_string(inOffset), std::to_string(size),
            std::to_string(durationPerSample), NameOf(sampleDescriptionH),
            std::to_string(numberOfSamples), std::to_string(sampleFlags),
            sampleTime != nullptr ? "&time" : "null"});
    if (OSErr err = Result("AddMediaSample")) {
        return err;
    }
    // Numbers every copy call that gets past the failing check, starting at 0, whether or not it
    // is then refused.
    const std::size_t copy = recording.copiesAsked++;
    // A refusal keeps nothing: copyRefusals {{1, err}} fails only the second copy, and the third
    // copy is numbered 2.
    if (const auto refusal = recording.copyRefusals.find(copy);
        refusal != recording.copyRefusals.end()) {
        return refusal->second;
    }
    // A copy becomes a record with zero offset that carries the size, duration, count and flags.
    SampleReference64Record record{};
    record.dataSize = size;
    record.durationPerSample = durationPerSample;
    record.numberOfSamples = numberOfSamples;
    record.sampleFlags = sampleFlags;
    Keep(theMedia, record);
    recording.copiedBytes.emplace_back(*dataIn + inOffset, size);
    return noErr;
}

TimeValue GetMediaDuration(Media theMedia) {
    Record("GetMediaDuration", {NameOf(theMedia)});
    const int place = SoundPlaceOf(theMedia);
    // The sums Keep built since StartRecording; a place that never got samples answers 0.
    return place >= 0 ? AtPlace(recording.soundDurations, place) : recording.mediaDuration;
}

OSErr InsertMediaIntoTrack(Track theTrack, TimeValue trackStart, TimeValue mediaTime,
                           TimeValue mediaDuration, Fixed mediaRate) {
    Record("InsertMediaIntoTrack",
           {NameOf(theTrack), std::to_string(trackStart), std::to_string(mediaTime),
            std::to_string(mediaDuration), Hex(static_cast<std::uint32_t>(mediaRate))});
    return Result("InsertMediaIntoTrack");
}

}  // extern "C"
