#pragma once

namespace tavo::daemon::testing {

// Moves the test process into a private mount and network namespace, once per process (the process
// is the only thing in them and they vanish with it). False when that failed.
bool enterPrivateNamespaces();

} // namespace tavo::daemon::testing
