// Hidden files that must not outlive a process its user stops (POSIX systems).
// While one is registered, a stop signal (SIGINT, SIGTERM or SIGHUP) first removes it, then ends
// the process as it would have anyway.
// A signal that the process's own earlier handler takes without ending the process (a request to
// stop a scan and store what was found) leaves it.
#pragma once

#include <signal.h>

#include <cstddef>
#include <string>

namespace tarnwick::platform {

// Holds those signals back while it lives; one that comes meanwhile is delivered at its end.
class SignalBlock {
  public:
    SignalBlock();
    ~SignalBlock();
    SignalBlock(const SignalBlock&) = delete;
    SignalBlock& operator=(const SignalBlock&) = delete;

  private:
    sigset_t previous_;
};

// Registered files are removed by the handler. It runs on this process's one thread, between any
// two instructions: so the table changes only while those signals are blocked, and the handler
// calls async-signal-safe functions alone.
// A signal that was ignored when a file was registered stays ignored: it ends nothing.
// The handlers the process had are back once no file is registered.
class InterruptCleanup {
  public:
    // Registers path; false when the table is full or the path too long (the file then stays
    // should the process be stopped, as it would without this).
    static bool Register(const std::string& path);
    static void Unregister(const std::string& path);
};

}  // namespace tarnwick::platform
