/*
 * On POSIX systems, only EEXIST counts as a taken name.
 */
#include <errno.h>

#include "platform/file_errors.h"

namespace tarnwick::platform {

bool IsNameTaken(SystemError error) {
    return error == EEXIST;
}

}  // namespace tarnwick::platform
