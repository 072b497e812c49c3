#pragma once

namespace tavo::vpn {

// Thrown inside a worker whose owner has killed it: unwinds to the end of the thread without
// running any more steps, daemon requests or messages.
struct WorkerKilled {};

} // namespace tavo::vpn
