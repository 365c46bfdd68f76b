// The signals by which a user stops a process: Ctrl+C (SIGINT), a request to end (SIGTERM) and,
// where the platform has it, a closed terminal (SIGHUP).
// Whoever acts on a stop (the scan's stop request, the removal of unfinished files) takes this
// list, so that both act on the same signals.
#pragma once

#include <csignal>
#include <iterator>

namespace tarnwick::platform {

inline constexpr int kStopSignals[] = {
    SIGINT,
    SIGTERM,
#ifdef SIGHUP
    SIGHUP,
#endif
};
inline constexpr int kStopSignalCount = static_cast<int>(std::size(kStopSignals));

}  // namespace tarnwick::platform
