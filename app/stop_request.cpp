#include "app/stop_request.h"

#include <atomic>
#include <csignal>

#include "platform/stop_signals.h"

namespace {

// Every stop signal stops the scan, a closed terminal (SIGHUP) too: what was found is worth
// storing, whoever asked.
using tarnwick::platform::kStopSignalCount;
using tarnwick::platform::kStopSignals;

// The handler may touch nothing but lock-free atomics and the handlers saved before it was
// installed; on Windows it runs on a thread of its own.
using Handler = void (*)(int);
std::atomic<int> requested{0};
std::atomic<bool> active{false};
std::atomic<bool> installed[kStopSignalCount];
Handler previous[kStopSignalCount];
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

void AskToStop(int signal);

// Puts back the handlers the request replaced. A handler installed over the request's since
// (the movie services' cleanup of files they write) stays: it calls the request's in turn.
void RestoreHandlers() {
    for (int i = 0; i < kStopSignalCount; ++i) {
        if (installed[i].exchange(false)) {
            const Handler current = std::signal(kStopSignals[i], previous[i]);
            if (current != AskToStop && current != SIG_ERR) {
                std::signal(kStopSignals[i], current);
            }
        }
    }
}

// The first signal while a request lives is remembered; any other signal ends the process as it
// would have without the request, also one passed on by a handler that saved the request's.
// signal() and raise() are async-signal-safe on POSIX systems; on Windows the C runtime calls
// this outside any signal.
void AskToStop(int signal) {
    int none = 0;
    if (!active || !requested.compare_exchange_strong(none, signal)) {
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    RestoreHandlers();
}

}  // namespace

StopRequest::StopRequest() {
    requested = 0;
    active = true;
    for (int i = 0; i < kStopSignalCount; ++i) {
        previous[i] = std::signal(kStopSignals[i], AskToStop);
        if (previous[i] == SIG_IGN) {
            std::signal(kStopSignals[i], SIG_IGN);
        }
        installed[i] = previous[i] != SIG_ERR && previous[i] != SIG_IGN;
    }
}

StopRequest::~StopRequest() {
    active = false;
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
