/*
 * Turns a Windows system error code into a movie-services result code: 0 gives noErr and any code
 * not listed gives ioErr.
 */
#include <windows.h>

#include "movie/result_codes.h"

namespace {
constexpr OSErr kMemoryFull = -108;  // memFullErr
}

OSErr ResultCodeOf(tarnwick::platform::SystemError error) {
    switch (error) {
        case 0:
            return noErr;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return dupFNErr;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        // An invalid name counts as a missing folder, not as a bad name.
        case ERROR_INVALID_NAME:
            return dirNFErr;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            // A sharing violation, a file another process holds open, is reported as no
            // permission.
            return permErr;
        case ERROR_WRITE_PROTECT:
            return vLckdErr;
        case ERROR_FILENAME_EXCED_RANGE:
            return bdNamErr;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return dskFulErr;
        case ERROR_FILE_TOO_LARGE:
            return fsDataTooBigErr;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return kMemoryFull;
        default:
            return ioErr;
    }
}
