#pragma once

#include "protocol/daemon_client.h"

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>

namespace tavo::daemon::testing {

// A daemon client in a process of its own (a fork of the test), so that a test can end the client
// the way an app ends when it crashes: without undoing anything it asked the daemon for.
class ForkedClient {
public:
    // The child connects to socketPath and runs steps (which keeps whatever it needs alive, such
    // as a tunnel descriptor, in its own memory). The constructor returns once steps has returned;
    // ok() tells whether it returned true.
    using Steps = std::function<bool(DaemonClient&)>;
    // With asUser, the child takes that user and group id (and no supplementary groups) before it
    // connects, as an app of a normal user does.
    ForkedClient(const std::string& socketPath, Steps steps, std::optional<uid_t> asUser = std::nullopt);
    ~ForkedClient();
    ForkedClient(const ForkedClient&) = delete;
    ForkedClient& operator=(const ForkedClient&) = delete;

    pid_t pid() const { return pid_; }
    bool ok() const { return ok_; }
    // Ends the child with SIGKILL and reaps it.
    void kill();

private:
    pid_t pid_ = -1;
    bool ok_ = false;
};

} // namespace tavo::daemon::testing
