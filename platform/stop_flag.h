// The user's stop, for work that may take long inside one step of the scan: the copy of a frame
// from a failing card tries each of its pieces again. The scan's stop request raises the flag;
// the movie services, which natively are linked into the tool, read it between pieces.
// Raising it is async-signal-safe.
#pragma once

namespace tarnwick::platform {

void RaiseStopFlag();
void LowerStopFlag();
bool StopFlagRaised();

#ifdef _WIN32
// On Windows the movie services are a library of their own, with their own flag: from this call
// on, Ctrl+C, Ctrl+Break and a closed console raise it, and the program's own handler hears
// them as before.
void RaiseStopFlagOnConsoleStops();
#endif

}  // namespace tarnwick::platform
