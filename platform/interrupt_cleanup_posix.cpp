#include "platform/interrupt_cleanup.h"

#include <unistd.h>

#include <cstring>

#include "platform/stop_signals.h"

namespace tarnwick::platform {
namespace {

constexpr std::size_t kPathBytes = 4096;  // PATH_MAX on Linux

struct Slot {
    volatile sig_atomic_t used;  // zero before first use, as static storage is
    char path[kPathBytes];
};

// The table the handler reads: fixed storage, since the handler may allocate nothing.
Slot slots[4];
int registered = 0;
struct sigaction previous[kStopSignalCount];
bool installed[kStopSignalCount] = {};

void RemoveRegisteredFiles() {
    for (Slot& slot : slots) {
        if (slot.used) {
            unlink(slot.path);
        }
    }
}

// The files go with a signal that ends the process. A handler the process had before (the repair
// job's request to stop its scan) is asked first: when it takes the signal and the process goes
// on, the files stay, since the process still needs them; when it gives the signal back to the
// default action, or there was no such handler, they are removed, and the signal ends the process
// as soon as this handler returns.
void RemoveAndResignal(int signal) {
    int i = 0;
    while (kStopSignals[i] != signal) {
        ++i;
    }
    const struct sigaction& before = previous[i];
    const bool handledBefore = (before.sa_flags & SA_SIGINFO) == 0 &&
                               before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN;
    if (handledBefore) {
        before.sa_handler(signal);
        struct sigaction now {};
        if (sigaction(signal, nullptr, &now) == 0 && now.sa_handler == RemoveAndResignal) {
            return;
        }
    } else {
        sigaction(signal, &before, nullptr);
        raise(signal);
    }
    RemoveRegisteredFiles();
}

void InstallHandlers() {
    for (int i = 0; i < kStopSignalCount; ++i) {
        struct sigaction action {};
        action.sa_handler = RemoveAndResignal;
        sigemptyset(&action.sa_mask);
        for (int signal : kStopSignals) {
            sigaddset(&action.sa_mask, signal);
        }
        installed[i] = sigaction(kStopSignals[i], nullptr, &previous[i]) == 0 &&
                       previous[i].sa_handler != SIG_IGN &&
                       sigaction(kStopSignals[i], &action, nullptr) == 0;
    }
}

void RestoreHandlers() {
    for (int i = 0; i < kStopSignalCount; ++i) {
        if (installed[i]) {
            sigaction(kStopSignals[i], &previous[i], nullptr);
            installed[i] = false;
        }
    }
}

}  // namespace

SignalBlock::SignalBlock() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : kStopSignals) {
        sigaddset(&set, signal);
    }
    sigprocmask(SIG_BLOCK, &set, &previous_);
}

SignalBlock::~SignalBlock() {
    sigprocmask(SIG_SETMASK, &previous_, nullptr);
}

bool InterruptCleanup::Register(const std::string& path) {
    if (path.size() >= kPathBytes) {
        return false;
    }
    SignalBlock block;
    for (Slot& slot : slots) {
        if (!slot.used) {
            std::memcpy(slot.path, path.c_str(), path.size() + 1);
            slot.used = 1;
            if (++registered == 1) {
                InstallHandlers();
            }
            return true;
        }
    }
    return false;
}

void InterruptCleanup::Unregister(const std::string& path) {
    SignalBlock block;
    for (Slot& slot : slots) {
        if (slot.used && path == slot.path) {
            slot.used = 0;
            if (--registered == 0) {
                RestoreHandlers();
            }
            return;
        }
    }
}

}  // namespace tarnwick::platform
