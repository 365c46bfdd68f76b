// The one table that turns the system's error numbers into the movie services' result codes: the
// runtime's writes, and the tool's mark and placement, fail with the same codes, which the tool
// words for the user.
#pragma once

#include "movie/movie_services.h"
#include "platform/file_errors.h"

// permErr for no permission, dskFulErr for a full disk or quota, fsDataTooBigErr for a file that
// grew past the size the system allows it (a process's file size limit, the file system's largest
// file), vLckdErr for a read-only disk, dirNFErr for a missing folder, bdNamErr for a name too
// long, dupFNErr for a name taken, notAFileErr for a folder, ioErr for anything else; noErr for 0.
OSErr ResultCodeOf(tarnwick::platform::SystemError error);
