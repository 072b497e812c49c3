#pragma once

struct sd_event;

namespace tavo::daemon::testing {

// Runs the event loop until the kernel and the watched files have had nothing more to tell for
// 300 ms (at most 5 s).
void settle(sd_event* event);

} // namespace tavo::daemon::testing
