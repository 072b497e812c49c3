/*
 * Runs a program as a child process with pipes on its standard input and output, optionally as a
 * test user. A reader thread splits the child's output into lines under a mutex and wakes anyone
 * waiting, so that waitForLine can block until a line with a given prefix appears. stop closes the
 * child's input and expects a clean exit, kill ends it with SIGKILL, and the destructor kills,
 * closes and joins in that order.
 */
#include "engine_process.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace tavo::test {

EngineProcess::EngineProcess(const std::vector<std::string>& arguments, const std::optional<TestUser>& user) {
    int input[2];
    int output[2];
    if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
        // dup2 clears close-on-exec on the new descriptors, so only standard input and output
        // survive execv.
        dup2(input[0], STDIN_FILENO);
        dup2(output[1], STDOUT_FILENO);
        // Groups and gid are dropped before setuid, because an unprivileged process can no longer
        // change them.
        if (user && (setgroups(0, nullptr) != 0 || setgid(user->gid) != 0 || setuid(user->uid) != 0))
            _exit(126);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(input[0]);
    // The parent closes its copy of the write end, so the reader sees end-of-file once the child's
    // copy closes.
    close(output[1]);
    input_ = input[1];
    if (pid_ < 0) {
        close(output[0]);
        throw std::runtime_error("fork failed");
    }
    reader_ = std::thread([this, fd = output[0]] { readOutput(fd); });
}

EngineProcess::~EngineProcess() {
    kill();
    if (input_ >= 0)
        close(input_);
    if (reader_.joinable())
        reader_.join();
}

void EngineProcess::readOutput(int fd) {
    std::string pending;
    char buffer[1024];
    for (ssize_t n; (n = read(fd, buffer, sizeof(buffer))) > 0;) {
        pending.append(buffer, static_cast<size_t>(n));
        std::lock_guard lock(mutex_);
        // A partial line stays pending until its newline arrives: "ab\ncd" stores "ab" and keeps
        // "cd".
        for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1))
            lines_.push_back(pending.substr(0, end));
        changed_.notify_all();
    }
    close(fd);
}

std::string EngineProcess::waitForLine(const std::string& prefix, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    std::string found;
    // The predicate is checked at once, so a line read earlier still counts; on timeout the result
    // is empty.
    changed_.wait_for(lock, timeout, [&] {
        for (const std::string& line : lines_) {
            if (line.rfind(prefix, 0) == 0) {
                found = line;
                return true;
            }
        }
        return false;
    });
    return found;
}

std::vector<std::string> EngineProcess::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

std::string EngineProcess::output() const {
    std::string text;
    for (const std::string& line : lines())
        text += "  " + line + "\n";
    return text;
}

bool EngineProcess::reap(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Polls every 20 ms; an already reaped child counts as reaped.
    while (pid_ > 0) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            status_ = status;
            pid_ = -1;
            return true;
        }
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

void EngineProcess::kill() {
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGKILL);
    reap(std::chrono::seconds(10));
}

bool EngineProcess::stop(std::chrono::milliseconds timeout) {
    if (pid_ <= 0)
        return false;
    close(input_);
    input_ = -1;
    // Success needs a normal exit with status 0.
    return reap(timeout) && WIFEXITED(status_) && WEXITSTATUS(status_) == 0;
}

} // namespace tavo::test
