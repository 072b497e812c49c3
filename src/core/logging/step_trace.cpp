#include "core/logging/step_trace.h"

#include <atomic>
#include <ctime>

namespace tavo {

Q_LOGGING_CATEGORY(lcStepTrace, "tavo.trace", QtWarningMsg)

namespace trace {

namespace {

long long monotonicNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

// A step waits for the frame that shows it; only the first frame after it is stamped.
std::atomic_bool frameAwaited{false};

} // namespace

void writeStep(const char* name) {
    const long long now = monotonicNanoseconds();
    qCDebug(lcStepTrace, "trace %s %lld", name, now);
    frameAwaited.store(true, std::memory_order_relaxed);
}

void framePresented() {
    if (!lcStepTrace().isDebugEnabled() || !frameAwaited.exchange(false, std::memory_order_relaxed))
        return;
    const long long now = monotonicNanoseconds();
    qCDebug(lcStepTrace, "trace frame %lld", now);
}

} // namespace trace

} // namespace tavo
