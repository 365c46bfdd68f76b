#include <errno.h>

#include "platform/file_errors.h"

namespace tarnwick::platform {
namespace {
constexpr OSErr kMemoryFull = -108;  // memFullErr
}

OSErr ResultCodeOf(SystemError error) {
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
        case EFBIG:
            return dskFulErr;
        case ENOMEM:
            return kMemoryFull;
        default:
            return ioErr;
    }
}

bool IsNameTaken(SystemError error) {
    return error == EEXIST;
}

}  // namespace tarnwick::platform
