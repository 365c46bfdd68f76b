/*
 * One process-wide atomic flag; its lock-free store lets RaiseStopFlag run inside a signal
 * handler.
 */
#include "platform/stop_flag.h"

#include <atomic>

namespace tarnwick::platform {
namespace {

std::atomic<bool> raised{false};
static_assert(std::atomic<bool>::is_always_lock_free);

}  // namespace

void RaiseStopFlag() {
    raised = true;
}

void LowerStopFlag() {
    raised = false;
}

bool StopFlagRaised() {
    return raised;
}

}  // namespace tarnwick::platform
