/*
 * Windows reports a taken name with either of two codes; both count.
 */
#include <windows.h>

#include "platform/file_errors.h"

namespace tarnwick::platform {

bool IsNameTaken(SystemError error) {
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
}

}  // namespace tarnwick::platform
