// The user's request to stop, by real signals raised in this process: the first is only
// remembered, a second takes the action the process had for it, and an ignored signal stays
// ignored. Each case runs in a child process of its own (a death test), so the handlers of this
// one stay untouched.
#include "app/stop_request.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace {

// Exits with the signal the request remembers, as a status the parent can read.
[[noreturn]] void ExitWithRequest(const StopRequest& stop) {
    std::_Exit(stop.Signal());
}

TEST(StopRequestDeathTest, TheFirstSignalIsRememberedAndASecondEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* what;
        std::vector<int> raised;
        std::vector<int> ignored;  // before the request is made
        bool killed;               // by the last signal raised
        int remembered;            // else the signal the request remembers
    };
    const Case cases[] = {
        {"SIGINT (Ctrl+C)", {SIGINT}, {}, false, SIGINT},
        {"SIGTERM", {SIGTERM}, {}, false, SIGTERM},
        {"SIGHUP (the terminal closed)", {SIGHUP}, {}, false, SIGHUP},
        {"Ctrl+C twice", {SIGINT, SIGINT}, {}, true, 0},
        {"SIGTERM after SIGINT", {SIGINT, SIGTERM}, {}, true, 0},
        {"an ignored SIGHUP (nohup)", {SIGHUP}, {SIGHUP}, false, 0},
        {"SIGINT after an ignored SIGHUP", {SIGHUP, SIGINT}, {SIGHUP}, false, SIGINT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto run = [&c] {
            for (int signal : c.ignored) {
                ::signal(signal, SIG_IGN);
            }
            const StopRequest stop;
            for (int signal : c.raised) {
                raise(signal);
            }
            ExitWithRequest(stop);
        };
        if (c.killed) {
            EXPECT_EXIT(run(), testing::KilledBySignal(c.raised.back()), "");
        } else {
            EXPECT_EXIT(run(), testing::ExitedWithCode(c.remembered), "");
        }
    }
}

void (*passedOn)(int) = nullptr;

// A handler installed over the request's that passes the signal on to the one it replaced, as
// the movie services' cleanup of their files does.
void PassOn(int signal) {
    constexpr char kSaid[] = "passed on\n";
    [[maybe_unused]] const ssize_t written = write(2, kSaid, sizeof kSaid - 1);
    ::signal(signal, passedOn);
    raise(signal);
}

// Once the request is gone, a signal takes the process's own action again, also through a
// handler that was installed over the request's and stays.
TEST(StopRequestDeathTest, TheProcessHandlersAreBackOnceTheRequestIsGone) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const bool handlerOver : {false, true}) {
        SCOPED_TRACE(handlerOver ? "a handler installed over the request's" : "alone");
        const auto run = [handlerOver] {
            {
                const StopRequest stop;
                if (handlerOver) {
                    passedOn = ::signal(SIGTERM, PassOn);
                }
            }
            raise(SIGTERM);
            std::_Exit(0);
        };
        EXPECT_EXIT(run(), testing::KilledBySignal(SIGTERM), handlerOver ? "passed on" : "");
    }
}

}  // namespace
