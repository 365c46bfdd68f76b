// The one table that turns the system's error numbers (errno on POSIX systems, GetLastError on
// Windows) into the movie services' result codes: the runtime's writes, and the tool's mark and
// placement, fail with the same codes, which the tool words for the user.
#pragma once

#include "movie/movie_services.h"

namespace tarnwick::platform {

// errno, or GetLastError on Windows; 0 for none.
using SystemError = unsigned long;

// permErr for no permission, dskFulErr for a full disk or quota, vLckdErr for a read-only disk,
// dirNFErr for a missing folder, bdNamErr for a name too long, dupFNErr for a name taken,
// notAFileErr for a folder, ioErr for anything else; noErr for 0.
OSErr ResultCodeOf(SystemError error);

// Whether the error says that something already stands at the path.
bool IsNameTaken(SystemError error);

}  // namespace tarnwick::platform
