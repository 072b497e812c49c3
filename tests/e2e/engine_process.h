#pragma once

// tavo-e2e-engine started by a test: the VPN engine in a process of its own, so that the test can
// kill it as a crash would. Its stdout lines are collected as they come.

#include "test_user.h"

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tavo::test {

class EngineProcess {
public:
    // With user, the process runs as that user (the test is root), as a person's app does.
    explicit EngineProcess(const std::vector<std::string>& arguments, const std::optional<TestUser>& user = {});
    ~EngineProcess();
    EngineProcess(const EngineProcess&) = delete;
    EngineProcess& operator=(const EngineProcess&) = delete;

    pid_t pid() const { return pid_; }
    // The first line starting with prefix, once it has come (empty after the timeout).
    std::string waitForLine(const std::string& prefix, std::chrono::milliseconds timeout);
    std::vector<std::string> lines() const;
    std::string output() const;
    // SIGKILL, as when the app crashes; returns once the process is reaped.
    void kill();
    // Asks it to disconnect and exit; true when it ended with status 0 in time.
    bool stop(std::chrono::milliseconds timeout);

private:
    void readOutput(int fd);
    bool reap(std::chrono::milliseconds timeout);

    pid_t pid_ = -1;
    int input_ = -1;
    std::thread reader_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
    int status_ = -1;
};

} // namespace tavo::test
