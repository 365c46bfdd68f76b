// The media data of a movie that holds its own samples: the movie's own new file, for its path.
//
// It begins with 'ftyp' and the header of an 'mdat', then grows by one sample at a time, written
// as the caller hands it over. The store writes the movie atom after the data, completes the
// 'mdat' header and only then finishes the file at its path (see CreateFileAt for what stands
// there meanwhile).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "movie/movie_services.h"
#include "runtime/big_endian.h"
#include "runtime/file_system.h"

namespace tarnwick::runtime {

class MediaDataFile {
  public:
    // The file for the movie to be stored at moviePath (absolute); null with the error when it
    // cannot be made or its head not written.
    static std::unique_ptr<MediaDataFile> Create(const std::string& moviePath, OSErr& error);

    // Writes the size bytes of a sample after the data so far and says where they begin in the
    // movie file. A failed write (dskFulErr, ioErr) leaves nothing of the sample behind and is
    // final, answered again by every later call and by Store.
    OSErr Append(const char* bytes, std::uint64_t size, std::uint64_t& placedAt);
    // Gives back the space of the sample appended last at placedAt, which could not be kept.
    void DropFrom(std::uint64_t placedAt);

    // Writes the rest of the movie after the data with writeMovie, completes the 'mdat' header,
    // forces the file to the disk and gives it the movie's path (NewFile::Finish). Runs once.
    OSErr Store(const std::function<OSErr(ByteSink&)>& writeMovie);

  private:
    MediaDataFile(std::unique_ptr<NewFile> file, std::uint64_t dataStart);

    std::unique_ptr<NewFile> file_;
    std::uint64_t dataStart_;  // where the first sample goes: the end of the head
    std::uint64_t end_;        // where the next sample goes: the end of the data
    OSErr failure_ = noErr;
    bool stored_ = false;
};

}  // namespace tarnwick::runtime
