/*
 * Runs a daemon client in a forked child. The child may drop to another user, then connects, runs
 * the steps, sends one result byte over a pipe and pauses until it is killed. The parent blocks on
 * that byte, so ok() is settled when the constructor returns; kill() and the destructor send
 * SIGKILL and reap the child.
 */
#include "tests/support/forked_client.h"

#include <grp.h>

#include <csignal>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace tavo::daemon::testing {

ForkedClient::ForkedClient(const std::string& socketPath, Steps steps, std::optional<uid_t> asUser) {
    int done[2];
    if (pipe(done) != 0)
        return;
    pid_ = fork();
    if (pid_ == 0) {
        close(done[0]);
        char result = 'f';
        try {
            // Groups and group ids are changed before the user id, because a process that has
            // given up root can no longer change them.
            if (asUser && (setgroups(0, nullptr) != 0 || setresgid(*asUser, *asUser, *asUser) != 0 ||
                           setresuid(*asUser, *asUser, *asUser) != 0))
                throw std::runtime_error("cannot change user");
            DaemonClient client = DaemonClient::connect(socketPath);
            result = steps(client) ? 'k' : 'f';
        } catch (...) {
        }
        (void)!write(done[1], &result, 1);
        // Stays until killed, like an app that is still connected.
        for (;;)
            pause();
    }
    // The parent closes its write end so that read returns 0 if the child dies before writing; ok_
    // then stays false.
    close(done[1]);
    char result = 'f';
    ok_ = pid_ > 0 && read(done[0], &result, 1) == 1 && result == 'k';
    close(done[0]);
}

ForkedClient::~ForkedClient() {
    kill();
}

void ForkedClient::kill() {
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

} // namespace tavo::daemon::testing
