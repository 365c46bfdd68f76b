/*
 * Turns an errno value into a movie-services result code, with 0 as noErr. ENOENT and ENOTDIR both
 * read as a missing folder, EDQUOT counts as a full disk, and any value not listed becomes ioErr.
 */
#include <errno.h>

#include "movie/result_codes.h"

namespace {
constexpr OSErr kMemoryFull = -108;  // memFullErr
}

OSErr ResultCodeOf(tarnwick::platform::SystemError error) {
    switch (error) {
        case 0:
            return noErr;
        case EEXIST:
            return dupFNErr;
        case ENOENT:
        case ENOTDIR:
            return dirNFErr;
        case EACCES:
        case EPERM:
            return permErr;
        case EROFS:
            return vLckdErr;
        case ENAMETOOLONG:
            return bdNamErr;
        case EISDIR:
            return notAFileErr;
        case ENOSPC:
        case EDQUOT:
            return dskFulErr;
        case EFBIG:
            return fsDataTooBigErr;
        case ENOMEM:
            return kMemoryFull;
        default:
            return ioErr;
    }
}
