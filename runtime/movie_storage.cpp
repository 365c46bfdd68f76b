// Movie storage: the data handler through which a movie is stored in its file.
//
// A stored movie never appears half-written. AddMovieToStorage writes the whole movie into a new
// file beside the path, forces it to the disk and only then gives it the path. A movie that holds
// its samples is already in such a file, its media data, and is stored the same way.
//
// CreateMovieStorage proves that the movie's folder takes new files: it makes one there and lets
// it go again (a file that never has a name, where the file system allows), so that a run stopped
// before its movie is stored leaves nothing behind, and leaves any old file of that name alone.
// A movie that is never stored leaves no file behind either, and neither does a store the user
// stops (see CreateFileBeside for what each platform promises). None of this holds for the
// documented stand-in (StorageBehaviour::Documented), which makes the file at the path when the
// storage is created and writes the movie into it in place.
//
// Only a movie this tool made, or a link, is ever replaced (CheckMoviePath, movie/movie_mark.h).
// That is judged when the storage is created and again right before the new movie takes the
// path. A link is never followed.
#include "runtime/movie_storage.h"

#include <memory>
#include <string>

#include "movie/movie_mark.h"
#include "runtime/buffered_file_sink.h"
#include "runtime/data_references.h"
#include "runtime/errors.h"
#include "runtime/file_system.h"
#include "runtime/movie_file_writer.h"
#include "runtime/no_throw.h"
#include "runtime/registry.h"

struct ComponentInstanceRecord {
    std::shared_ptr<tarnwick::runtime::MovieStorage> storage;  // shared with the movie
    bool mayReplace = false;
    bool open = true;
};

namespace tarnwick::runtime {

StorageBehaviour gStorageBehaviour = StorageBehaviour::Ours;

OSErr FindMediaData(MovieStorage& storage, MediaDataFile*& mediaData) {
    OSErr error = noErr;
    if (!storage.mediaData) {
        storage.mediaData = MediaDataFile::Create(storage.moviePath, error);
    }
    mediaData = storage.mediaData.get();
    if (mediaData != nullptr) {
        return noErr;
    }
    return error == dskFulErr ? dskFulErr : ioErr;
}

namespace {

Registry<ComponentInstanceRecord>& DataHandlers() {
    static Registry<ComponentInstanceRecord> handlers;
    return handlers;
}

// The file a movie is written into: a new one beside the path, which takes the path when it is
// complete; or, as the documented library does, the file at the path itself.
std::unique_ptr<NewFile> CreateMovieFile(const std::string& moviePath, OSErr& error) {
    if (gStorageBehaviour == StorageBehaviour::Documented) {
        return CreateFileInPlace(moviePath, error);
    }
    return CreateFileBeside(moviePath, error);
}

// Checked again right before the new movie takes the path: another file may have taken it
// during the run.
ReplaceCheck ReplacementCheck(bool mayReplace) {
    if (!mayReplace) {
        return {};
    }
    return [](const std::string& path) { return CheckMoviePath(path, true); };
}

// The media data is the movie's storage's, which may be an earlier data handler's.
OSErr StoreMovieWithItsData(const MovieRecord& movie, MediaDataFile& mediaData,
                            ComponentInstanceRecord& handler) {
    const OSErr error = mediaData.Store(
        [&](ByteSink& sink) { return WriteMovieAtom(movie, handler.storage->moviePath, sink); },
        ReplacementCheck(handler.mayReplace));
    if (error == noErr) {
        handler.mayReplace = true;
    }
    return error;
}

OSErr StoreMovie(const MovieRecord& movie, ComponentInstanceRecord& handler) {
    if (movie.storage && movie.storage->mediaData) {
        return StoreMovieWithItsData(movie, *movie.storage->mediaData, handler);
    }
    const std::string& moviePath = handler.storage->moviePath;
    OSErr error = noErr;
    const std::unique_ptr<NewFile> file = CreateMovieFile(moviePath, error);
    if (!file) {
        return error;
    }
    BufferedFileSink sink(*file);
    error = WriteMovieFile(movie, moviePath, sink);
    if (error == noErr) {
        error = sink.Flush();
    }
    if (error == noErr) {
        error = file->Place(ReplacementCheck(handler.mayReplace));
    }
    if (error == noErr) {
        handler.mayReplace = true;  // the file at the path is now this storage's own
    }
    return error;
}

}  // namespace
}  // namespace tarnwick::runtime

using namespace tarnwick::runtime;

// The creator, script and resource file flag have no meaning for the files made here.
extern "C" OSErr CreateMovieStorage(Handle dataRef, OSType dataRefType, OSType, ScriptCode,
                                    std::int32_t createMovieFileFlags, DataHandler* outDataHandler,
                                    Movie* newmovie) {
    if (outDataHandler == nullptr || newmovie == nullptr) {
        return paramErr;
    }
    *outDataHandler = nullptr;
    *newmovie = nullptr;
    const std::optional<std::string> path = FindDataReferencePath(dataRef, dataRefType);
    if (!path) {
        return nilHandleErr;
    }
    return NoThrow<OSErr>(memFullErr, [&] {
        auto handler = std::make_unique<ComponentInstanceRecord>();
        handler->storage = std::make_shared<MovieStorage>();
        handler->storage->moviePath = *path;
        handler->mayReplace = (createMovieFileFlags & createMovieFileDeleteCurFile) != 0;
        if (handler->mayReplace && gStorageBehaviour == StorageBehaviour::Documented) {
            tarnwick::platform::RemoveFile(*path);  // the documented library deletes at once
        }
        OSErr error = CheckMoviePath(*path, handler->mayReplace);
        if (error == noErr) {
            // Ours is made and let go at once; the documented library's stays at the path.
            CreateMovieFile(*path, error);
        }
        Movie movie = error == noErr ? NewEmptyMovie() : nullptr;
        if (error != noErr || movie == nullptr) {
            return error != noErr ? error : memFullErr;
        }
        FindMovie(movie)->storage = handler->storage;
        *outDataHandler = DataHandlers().Add(std::move(handler));
        *newmovie = movie;
        return noErr;
    });
}

extern "C" OSErr AddMovieToStorage(Movie theMovie, DataHandler dh) {
    const MovieRecord* movie = FindMovie(theMovie);
    ComponentInstanceRecord* handler = DataHandlers().Find(dh);
    if (movie == nullptr) {
        return invalidMovie;
    }
    if (handler == nullptr) {
        return invalidComponentID;
    }
    if (!handler->open) {
        return paramErr;
    }
    return NoThrow<OSErr>(memFullErr, [&] { return StoreMovie(*movie, *handler); });
}

extern "C" OSErr DataHGetFreeSpace64(DataHandler dh, wide* freeSize) {
    const ComponentInstanceRecord* handler = DataHandlers().Find(dh);
    if (handler == nullptr) {
        return invalidComponentID;
    }
    if (freeSize == nullptr) {
        return paramErr;
    }
    const std::optional<std::uint64_t> bytes = FreeSpaceBeside(handler->storage->moviePath);
    if (!bytes) {
        return ioErr;
    }
    freeSize->lo = static_cast<std::uint32_t>(*bytes);
    freeSize->hi = static_cast<std::int32_t>(*bytes >> 32);
    return noErr;
}

extern "C" OSErr CloseMovieStorage(DataHandler dh) {
    ComponentInstanceRecord* handler = DataHandlers().Find(dh);
    if (handler == nullptr) {
        return invalidComponentID;
    }
    handler->open = false;
    return noErr;
}

extern "C" OSErr CloseComponent(ComponentInstance aComponentInstance) {
    ComponentInstanceRecord* handler = DataHandlers().Find(aComponentInstance);
    if (handler == nullptr) {
        return invalidComponentID;
    }
    DataHandlers().Remove(aComponentInstance);
    return noErr;
}
