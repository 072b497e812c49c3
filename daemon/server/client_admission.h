#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace tavo::daemon {

// Admits a connecting process only when its executable is one of the allowed client executables.
// The socket's group already limits who can connect; this keeps other programs of those users out.
class ClientAdmission {
public:
    explicit ClientAdmission(const std::vector<std::string>& allowedExecutables);

    // Writes the admission log lines for the peer of connection (process pid) and tells whether
    // it may be served.
    bool admit(int connection, pid_t pid) const;

private:
    bool peerIsAllowed(int connection, pid_t pid) const;

    std::vector<std::string> allowed_;
};

} // namespace tavo::daemon
