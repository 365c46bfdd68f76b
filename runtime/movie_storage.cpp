// Movie storage: the data handler through which a movie is stored in its file, exactly at the
// path the storage was made for. Its promises:
// - it judges, replaces and renames nothing: a path that something holds is refused (dupFNErr);
// - a stored movie never appears half-written: the file is written whole, forced to the disk,
//   and only then has the path (a self-contained movie's media data is already that file);
// - a movie never stored, or a store the user stops, leaves no file (see CreateFileAt).
#include "runtime/movie_storage.h"

#include <memory>
#include <string>

#include "runtime/buffered_file_sink.h"
#include "runtime/data_references.h"
#include "runtime/errors.h"
#include "runtime/file_system.h"
#include "runtime/movie_file_writer.h"
#include "runtime/no_throw.h"
#include "runtime/registry.h"

struct ComponentInstanceRecord {
    std::shared_ptr<tarnwick::runtime::MovieStorage> storage;  // shared with the movie
    bool open = true;
};

namespace tarnwick::runtime {

OSErr FindMediaData(MovieStorage& storage, MediaDataFile*& mediaData) {
    OSErr error = noErr;
    if (!storage.mediaData) {
        storage.mediaData = MediaDataFile::Create(storage.moviePath, error);
    }
    mediaData = storage.mediaData.get();
    if (mediaData != nullptr) {
        return noErr;
    }
    // A full disk and the file size limit are the user's to mend, and keep their names.
    return error == dskFulErr || error == fsDataTooBigErr ? error : ioErr;
}

namespace {

Registry<ComponentInstanceRecord>& DataHandlers() {
    static Registry<ComponentInstanceRecord> handlers;
    return handlers;
}

OSErr StoreMovie(const MovieRecord& movie, ComponentInstanceRecord& handler) {
    const std::string& moviePath = handler.storage->moviePath;
    if (movie.storage && movie.storage->mediaData) {
        // The media data is the movie's storage's, which may be an earlier data handler's.
        return movie.storage->mediaData->Store(
            [&](ByteSink& sink) { return WriteMovieAtom(movie, moviePath, sink); });
    }
    OSErr error = noErr;
    const std::unique_ptr<NewFile> file = CreateFileAt(moviePath, error);
    if (!file) {
        return error;
    }
    BufferedFileSink sink(*file);
    error = WriteMovieFile(movie, moviePath, sink);
    if (error == noErr) {
        error = sink.Flush();
    }
    if (error == noErr) {
        error = file->Finish();
    }
    return error;
}

}  // namespace
}  // namespace tarnwick::runtime

using namespace tarnwick::runtime;

// The creator, script and flags have no meaning for the files made here: nothing that stands at
// the path is ever deleted or replaced.
extern "C" OSErr CreateMovieStorage(Handle dataRef, OSType dataRefType, OSType, ScriptCode,
                                    std::int32_t, DataHandler* outDataHandler, Movie* newmovie) {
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
        OSErr error = LookUpEntry(*path) == EntryKind::Missing ? noErr : dupFNErr;
        if (error == noErr) {
            CreateFileAt(*path, error);  // made and let go at once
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
