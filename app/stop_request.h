// The user's request to stop a scan. While a StopRequest lives, the first SIGINT, SIGTERM or
// SIGHUP (where the platform has it) only asks the scan to stop, so that the frames found so far
// can still be stored; the handlers the process had are back at once, so a second one ends it
// as it would have without this, and so does one that reaches the request's handler once the
// request is gone. A signal the process ignores stays ignored. One lives at a time.
#pragma once

class StopRequest {
  public:
    StopRequest();
    ~StopRequest();

    StopRequest(const StopRequest&) = delete;
    StopRequest& operator=(const StopRequest&) = delete;

    // The signal that asked to stop; 0 while none has.
    int Signal() const;

    // "SIGINT", "SIGTERM" or "SIGHUP".
    static const char* SignalName(int signal);
};
