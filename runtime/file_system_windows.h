// What the two Windows file units share: the result code of a failed call.
#pragma once

#include "runtime/file_system.h"

namespace tarnwick::runtime {

// The result code for a GetLastError value.
OSErr ErrorFromLastError(unsigned long number);

}  // namespace tarnwick::runtime
