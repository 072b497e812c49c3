#pragma once

#include <string>

namespace tavo::daemon::testing {

// For tests that run the daemon's components in the test process: shell command lines, run in the
// process's own (private) namespaces.

// What the command writes to stdout.
std::string commandOutput(const std::string& command);

// True when the command succeeded; its output is discarded.
bool run(const std::string& command);

} // namespace tavo::daemon::testing
