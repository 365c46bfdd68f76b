// The system's error numbers as the platform layer hands them on (errno on POSIX systems,
// GetLastError on Windows); movie/result_codes.h turns them into the movie services' codes.
#pragma once

namespace tarnwick::platform {

// errno, or GetLastError on Windows; 0 for none.
using SystemError = unsigned long;

// Whether the error says that something already stands at the path.
bool IsNameTaken(SystemError error);

}  // namespace tarnwick::platform
