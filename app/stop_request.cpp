#include "app/stop_request.h"

#include <atomic>
#include <csignal>
#include <iterator>

namespace {

// The signals by which a user stops a process. A closed terminal (SIGHUP) stops the scan too:
// what was found is worth storing, whoever asked.
constexpr int kSignals[] = {
    SIGINT,
    SIGTERM,
#ifdef SIGHUP
    SIGHUP,
#endif
};
constexpr int kSignalCount = static_cast<int>(std::size(kSignals));

// The handler may touch nothing but lock-free atomics and the handlers saved before it was
// installed; on Windows it runs on a thread of its own.
std::atomic<int> requested{0};
static_assert(std::atomic<int>::is_always_lock_free);
using Handler = void (*)(int);
Handler previous[kSignalCount];
bool installed[kSignalCount] = {};

void RestoreHandlers() {
    for (int i = 0; i < kSignalCount; ++i) {
        if (installed[i]) {
            std::signal(kSignals[i], previous[i]);
        }
    }
}

// The first signal is remembered; the handlers it restores take any further one. signal() is
// async-signal-safe on POSIX systems, and on Windows the runtime calls this outside any signal.
void AskToStop(int signal) {
    int none = 0;
    requested.compare_exchange_strong(none, signal);
    RestoreHandlers();
}

}  // namespace

StopRequest::StopRequest() {
    requested = 0;
    for (int i = 0; i < kSignalCount; ++i) {
        previous[i] = std::signal(kSignals[i], AskToStop);
        installed[i] = previous[i] != SIG_ERR && previous[i] != SIG_IGN;
        if (previous[i] == SIG_IGN) {
            std::signal(kSignals[i], SIG_IGN);
        }
    }
}

StopRequest::~StopRequest() {
    RestoreHandlers();
}

int StopRequest::Signal() const {
    return requested;
}

const char* StopRequest::SignalName(int signal) {
    switch (signal) {
        case SIGINT:
            return "SIGINT";
        case SIGTERM:
            return "SIGTERM";
#ifdef SIGHUP
        case SIGHUP:
            return "SIGHUP";
#endif
        default:
            return "a signal";
    }
}
