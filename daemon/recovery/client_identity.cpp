#include "recovery/client_identity.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

namespace tavo::daemon {

std::optional<ClientIdentity> ClientIdentity::of(pid_t pid) {
    if (pid <= 0)
        return std::nullopt;
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(file, stat))
        return std::nullopt;
    // The command name (field 2) may hold spaces and parentheses; the fields after its closing
    // parenthesis are plain numbers and letters. Field 22 is the 20th of them.
    const size_t afterName = stat.rfind(") ");
    if (afterName == std::string::npos)
        return std::nullopt;
    std::istringstream fields(stat.substr(afterName + 2));
    std::string field;
    for (int index = 3; index < 22; ++index) {
        if (!(fields >> field))
            return std::nullopt;
    }
    uint64_t startTime = 0;
    if (!(fields >> startTime))
        return std::nullopt;
    return ClientIdentity{pid, startTime};
}

UniqueFd ClientIdentity::openPidfd() const {
    UniqueFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    if (!pidfd)
        return {};
    // Checked after opening: the pidfd pins this pid, so a match now means it is our process.
    if (of(pid) != std::optional<ClientIdentity>(*this))
        return {};
    return pidfd;
}

} // namespace tavo::daemon
