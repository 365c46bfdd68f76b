#include <windows.h>

#include "platform/stop_flag.h"

namespace tarnwick::platform {
namespace {

// Handlers run from the last one added: this one, added once the program's own is in place,
// raises the flag and passes the event on to it.
BOOL WINAPI RaiseOnConsoleStop(DWORD event) {
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT) {
        RaiseStopFlag();
    }
    return FALSE;
}

}  // namespace

void RaiseStopFlagOnConsoleStops() {
    static const bool added = SetConsoleCtrlHandler(RaiseOnConsoleStop, TRUE) != FALSE;
    (void)added;
}

}  // namespace tarnwick::platform
