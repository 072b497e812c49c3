#pragma once

// Test support for the daemon: network namespaces that a test creates and removes itself, the real
// tavo-daemon started inside one on a socket in a temporary directory, and a connected client.

#include "protocol/daemon_client.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tavo::daemon::testing {

struct CommandResult {
    int exitCode = -1; // -1 when the command could not be started or was killed
    std::string out;
    std::string err;
};

// Runs argv (no shell) and waits for it, capturing stdout and stderr.
CommandResult runCommand(const std::vector<std::string>& argv);

bool isRoot();

// Absolute path of the running test executable (what the daemon sees as /proc/<pid>/exe).
std::string selfExecutable();

// A named network namespace ("tavo-t<pid>-<n>") with lo up, removed at destruction.
class NetworkNamespace {
public:
    NetworkNamespace();
    ~NetworkNamespace();
    NetworkNamespace(const NetworkNamespace&) = delete;
    NetworkNamespace& operator=(const NetworkNamespace&) = delete;

    const std::string& name() const { return name_; }
    // `ip -n NAME args...`
    CommandResult ip(const std::vector<std::string>& args) const;
    // `ip -n NAME args...`; a failure fails the current test (with the command's stderr).
    void ipOrFail(const std::vector<std::string>& args) const;
    // `ip netns exec NAME argv...`
    CommandResult exec(const std::vector<std::string>& argv) const;
    // Lines of `ip -n NAME [-6] route show table main`, trimmed.
    std::vector<std::string> routes(bool ipv6 = false) const;
    // Links, addresses and every routing table: all a daemon could change in the namespace.
    std::string snapshot() const;

private:
    std::string name_;
};

struct DaemonOptions {
    // --allow-client values; empty means the running test executable.
    std::vector<std::string> allowClients;
    // Put before the daemon's path inside the namespace, e.g. {"unshare", "--mount", "--"}.
    std::vector<std::string> wrapper;
    // Extra environment for the daemon (NAME=VALUE).
    std::vector<std::string> environment;
    // Extra daemon arguments.
    std::vector<std::string> extraArgs;
    // Start as systemd does: systemd-socket-activate listens on the socket and starts the daemon
    // (without --socket) on the first connection, passing the listener through sd_listen_fds.
    bool socketActivation = false;
    // Wait for the ready line (with socketActivation: for the listener) before the constructor returns.
    bool waitUntilReady = true;
    // How long to wait for it; a daemon not ready by then fails the constructor (std::runtime_error
    // with the daemon's log) and is killed. Generous: a loaded machine starts programs slowly.
    std::chrono::milliseconds readyTimeout = std::chrono::seconds(60);
    // The socket to serve; empty: daemon.sock in the daemon's temporary directory.
    std::string socketPath;
    // Content of the daemon's /etc/resolv.conf: a file in the daemon's temporary directory,
    // bind-mounted over /etc/resolv.conf in a private mount namespace (the machine's file is
    // never seen or written by the daemon under test).
    std::string resolvConf = "nameserver 192.0.2.53\n";
    // An existing file to use as the daemon's /etc/resolv.conf instead (resolvConf is then ignored).
    std::string resolvConfFile;
    // The daemon's state file (--state-file); empty: one in the daemon's temporary directory.
    std::string stateFile;
};

// The real tavo-daemon (path from TAVO_DAEMON_EXE) running in a namespace (or in the test's own
// namespace when ns is null) on a socket in a temporary directory. Its stderr, where it writes its
// log lines when not under systemd, is collected line by line. Stopped with SIGTERM at destruction.
class DaemonProcess {
public:
    explicit DaemonProcess(const NetworkNamespace* ns, DaemonOptions options = {});
    ~DaemonProcess();
    DaemonProcess(const DaemonProcess&) = delete;
    DaemonProcess& operator=(const DaemonProcess&) = delete;

    // pid of the process started (the `ip netns exec` wrapper execs the daemon, so it is the daemon).
    pid_t pid() const { return pid_; }
    const std::string& socketPath() const { return socketPath_; }
    // The file the daemon sees as /etc/resolv.conf.
    const std::string& resolvConfPath() const { return resolvConfPath_; }
    // The daemon's state file (see --state-file).
    const std::string& statePath() const { return statePath_; }
    DaemonClient connect() const;

    std::vector<std::string> logLines() const;
    // True once a log line containing fragment has appeared; false after the timeout or once the
    // daemon has closed its log without writing one.
    bool waitForLog(const std::string& fragment, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    // Exit status once the process has ended, or nothing after the timeout.
    std::optional<int> waitForExit(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Sends SIGTERM and returns the exit status (nothing if it did not end in time).
    std::optional<int> stop();
    // Ends the daemon with signal (SIGTERM: a restart; SIGKILL: a crash) and starts it again with
    // the same arguments, socket and state file; true once the new one is ready. whileStopped runs
    // between the two.
    bool restart(int signal = SIGTERM, const std::function<void()>& whileStopped = {});
    // Every log line so far, one per line (for failure messages).
    std::string logText() const;
    // Number of the daemon's open descriptors that point at path (e.g. "/dev/net/tun").
    int openDescriptorsTo(const std::string& path) const;

private:
    void spawn();
    void readLog(int fd, int stopFd);
    // Lets the log reader take what the ended daemon still wrote (up to grace), then ends it.
    void finishReader(std::chrono::milliseconds grace);
    [[noreturn]] void failStart(const std::string& reason);

    TempDir dir_;
    std::string socketPath_;
    std::string resolvConfPath_;
    std::string statePath_;
    std::vector<std::string> command_;
    std::vector<std::string> environment_;
    std::string readyLine_;
    std::chrono::milliseconds readyTimeout_{0};
    pid_t pid_ = -1;
    std::optional<int> exitStatus_;
    std::thread reader_;
    // The pipe that ends the log reader: a byte written to its write end.
    int stopReader_ = -1;
    int stopReaderReadEnd_ = -1;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::string> lines_;
    bool logClosed_ = false;
};

// Base fixture: skips when not root, creates a namespace, starts the daemon in it, connects.
class NetnsDaemonTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Sends the request and returns the reply (fails the test on a channel failure).
    DaemonClientReply call(const DaemonRequest& request);

    // Override to change how the daemon starts.
    virtual DaemonOptions daemonOptions() { return {}; }

    std::unique_ptr<NetworkNamespace> ns_;
    std::unique_ptr<DaemonProcess> daemon_;
    std::optional<DaemonClient> client_;
};

} // namespace tavo::daemon::testing
