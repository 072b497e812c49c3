#include "server/client_admission.h"

#include "daemon_log.h"
#include "linux/unique_fd.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>

#ifndef SO_PEERPIDFD
#define SO_PEERPIDFD 77
#endif

namespace tavo::daemon {
namespace {

// Through syscall(): the pidfd wrappers of older C libraries are missing or not C++-clean.
int openPidfd(pid_t pid) {
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

// A pidfd becomes readable when its process exits. Polling needs no privilege, unlike signalling
// the process, which a root daemon without CAP_KILL may not do to another user's process.
bool isAlive(int pidfd) {
    pollfd watch{pidfd, POLLIN, 0};
    const int ready = poll(&watch, 1, 0);
    return ready == 0;
}

std::string canonical(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

// A descriptor that keeps naming the peer process even if it exits and its pid is reused: from the
// socket itself where the kernel offers it, else opened by pid right away.
UniqueFd peerProcess(int connection, pid_t pid) {
    int pidfd = -1;
    socklen_t length = sizeof(pidfd);
    if (getsockopt(connection, SOL_SOCKET, SO_PEERPIDFD, &pidfd, &length) == 0 && pidfd >= 0)
        return UniqueFd(pidfd);
    return UniqueFd(openPidfd(pid));
}

std::optional<std::string> executableOf(pid_t pid) {
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    char target[PATH_MAX];
    const ssize_t length = readlink(link.c_str(), target, sizeof(target));
    if (length < 0 || length == static_cast<ssize_t>(sizeof(target)))
        return std::nullopt;
    return std::string(target, static_cast<size_t>(length));
}

} // namespace

ClientAdmission::ClientAdmission(const std::vector<std::string>& allowedExecutables) {
    for (const std::string& executable : allowedExecutables)
        allowed_.push_back(canonical(executable));
}

bool ClientAdmission::admit(int connection, pid_t pid) const {
    logDefault(LogCategory::Daemon, "收到 XPC 连接请求 (pid " + std::to_string(pid) + ")");
    if (!peerIsAllowed(connection, pid)) {
        logError(LogCategory::Daemon, "拒绝连接: 代码签名验证失败 (pid " + std::to_string(pid) + ")");
        return false;
    }
    return true;
}

bool ClientAdmission::peerIsAllowed(int connection, pid_t pid) const {
    const UniqueFd process = peerProcess(connection, pid);
    if (!process) {
        logError(LogCategory::Daemon, "获取进程 SecCode 失败: " + std::to_string(errno));
        return false;
    }
    const std::optional<std::string> executable = executableOf(pid);
    if (!executable) {
        logError(LogCategory::Daemon, "获取进程 SecCode 失败: " + std::to_string(errno));
        return false;
    }
    // The executable was read through the pid: it belongs to the peer only if the peer is still
    // alive now (a pidfd never refers to a later process with the same pid).
    if (!isAlive(process.get())) {
        logError(LogCategory::Daemon, "获取进程 SecCode 失败: " + std::to_string(errno));
        return false;
    }
    if (allowed_.empty()) {
        logError(LogCategory::Daemon, "创建签名要求失败: " + std::to_string(ENOENT));
        return false;
    }
    if (std::find(allowed_.begin(), allowed_.end(), *executable) == allowed_.end()) {
        logError(LogCategory::Daemon, "代码签名验证不通过 (pid " + std::to_string(pid) + ")");
        return false;
    }
    return true;
}

} // namespace tavo::daemon
