/*
 * Drives an sd-event loop in 50 ms turns: each turn that dispatches something restarts the quiet
 * timer, and the function returns after 300 ms with no dispatch or after 5 s in total.
 */
#include "tests/support/event_loop.h"

#include <systemd/sd-event.h>

#include <chrono>

namespace tavo::daemon::testing {

void settle(sd_event* event) {
    using namespace std::chrono_literals;
    auto quietSince = std::chrono::steady_clock::now();
    const auto deadline = quietSince + 5s;
    while (std::chrono::steady_clock::now() < deadline) {
        if (sd_event_run(event, 50'000) > 0)
            quietSince = std::chrono::steady_clock::now();
        else if (std::chrono::steady_clock::now() - quietSince > 300ms)
            return;
    }
}

} // namespace tavo::daemon::testing
