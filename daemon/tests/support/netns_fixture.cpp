/*
 * Starts external programs for daemon tests and collects their output. runCommand forks and execs
 * with stdout and stderr on pipes. NetworkNamespace wraps `ip netns`. DaemonProcess builds a chain
 * that enters the namespace, takes a private mount namespace, bind-mounts its resolv.conf, and
 * execs the optional wrapper and then the daemon or systemd-socket-activate. A reader thread
 * splits the daemon's stderr into lines_ under mutex_ and notifies changed_, which wakes
 * waitForLog, restart and finishReader. NetnsDaemonTest creates the namespace, daemon and client
 * in SetUp and destroys them in reverse order.
 */
#include "tests/support/netns_fixture.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tavo::daemon::testing {
namespace {

// The pointers borrow the strings' buffers, so arguments must outlive the returned vector; the
// trailing nullptr ends the list as execvp requires.
std::vector<char*> argvOf(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// Space-separated and used only in failure messages; {"link", "set", "lo"} gives "link set lo".
std::string joined(const std::vector<std::string>& argv) {
    std::string text;
    for (const std::string& argument : argv)
        text += (text.empty() ? "" : " ") + argument;
    return text;
}

// Removes trailing spaces and newlines only, so `ip` lines compare exactly; "default dev x \n"
// becomes "default dev x".
std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\n'))
        text.pop_back();
    return text;
}

} // namespace

CommandResult runCommand(const std::vector<std::string>& argv) {
    int out[2];
    int err[2];
    // Both pipes are O_CLOEXEC, so any descriptor still open at exec closes; dup2 clears that flag
    // on the new stdout and stderr, which therefore stay open in the child. If a pipe fails, the
    // result is the default one, with exitCode -1.
    if (pipe2(out, O_CLOEXEC) != 0)
        return {};
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        return {};
    }
    std::vector<char*> arguments = argvOf(argv);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        execvp(arguments[0], arguments.data());
        // 127 reports a failed exec, as shells do for a missing command.
        _exit(127);
    }
    // The parent must close its write ends, or the reads below would never see end of file.
    close(out[1]);
    close(err[1]);

    CommandResult result;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* targets[2] = {&result.out, &result.err};
    int open = 2;
    // Both pipes are drained in the same loop, so a child that fills one pipe's buffer cannot
    // stall while the other is being read. A descriptor is dropped on end of file or on a read
    // error. A failing poll, EINTR included, ends the loop early.
    while (open > 0 && poll(fds, 2, -1) >= 0) {
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof(buffer));
            if (n > 0) {
                targets[i]->append(buffer, static_cast<size_t>(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (const pollfd& fd : fds)
        if (fd.fd >= 0)
            close(fd.fd);

    int status = 0;
    // exitCode stays -1 when the child died from a signal or when fork failed (pid -1 skips
    // waitpid).
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    return result;
}

bool isRoot() {
    return geteuid() == 0;
}

std::string selfExecutable() {
    return std::filesystem::read_symlink("/proc/self/exe").string();
}

NetworkNamespace::NetworkNamespace() {
    static std::atomic<int> counter{0};
    // The pid and a process-wide counter keep names apart across parallel test processes and
    // across several namespaces in one test: pid 4242 gives tavo-t4242-0, then tavo-t4242-1.
    name_ = "tavo-t" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    const CommandResult added = runCommand({"ip", "netns", "add", name_});
    if (added.exitCode != 0)
        throw std::runtime_error("ip netns add " + name_ + " failed: " + added.err);
    // Loopback starts down in a new namespace; the result of this command is not checked.
    ip({"link", "set", "lo", "up"});
}

NetworkNamespace::~NetworkNamespace() {
    // Failure is ignored, because a destructor has no way to report it.
    runCommand({"ip", "netns", "del", name_});
}

CommandResult NetworkNamespace::ip(const std::vector<std::string>& args) const {
    std::vector<std::string> argv{"ip", "-n", name_};
    argv.insert(argv.end(), args.begin(), args.end());
    return runCommand(argv);
}

void NetworkNamespace::ipOrFail(const std::vector<std::string>& args) const {
    const CommandResult result = ip(args);
    ASSERT_EQ(result.exitCode, 0) << "ip " << joined(args) << ": " << result.err;
}

CommandResult NetworkNamespace::exec(const std::vector<std::string>& argv) const {
    std::vector<std::string> command{"ip", "netns", "exec", name_};
    command.insert(command.end(), argv.begin(), argv.end());
    return runCommand(command);
}

// An `ip` failure leaves out empty, which yields an empty vector.
std::vector<std::string> NetworkNamespace::routes(bool ipv6) const {
    std::vector<std::string> args;
    if (ipv6)
        args.push_back("-6");
    args.insert(args.end(), {"route", "show", "table", "main"});
    std::istringstream lines(ip(args).out);
    std::vector<std::string> result;
    for (std::string line; std::getline(lines, line);)
        result.push_back(trimmed(line));
    return result;
}

// -o puts each link and address on a single line. Tests compare the joined text byte for byte, so
// any change to links, addresses or routes shows up.
std::string NetworkNamespace::snapshot() const {
    return ip({"-o", "link", "show"}).out + ip({"-o", "addr", "show"}).out + ip({"route", "show", "table", "all"}).out +
           ip({"-6", "route", "show", "table", "all"}).out;
}

// dir_ is declared before the path members, so it is constructed before these initialisers read
// dir_.path(). Each empty option falls back to a file inside it.
DaemonProcess::DaemonProcess(const NetworkNamespace* ns, DaemonOptions options)
    : socketPath_(options.socketPath.empty() ? dir_.path() + "/daemon.sock" : options.socketPath),
      resolvConfPath_(options.resolvConfFile.empty() ? dir_.path() + "/resolv.conf" : options.resolvConfFile),
      statePath_(options.stateFile.empty() ? dir_.path() + "/state/daemon.state" : options.stateFile) {
    // Only the generated file is written; a caller-supplied resolvConfFile is used as it is.
    if (options.resolvConfFile.empty())
        std::ofstream(resolvConfPath_) << options.resolvConf;
    std::vector<std::string> command;
    if (ns)
        command = {"ip", "netns", "exec", ns->name()};
    // sh gets resolvConfPath_ as $0 and the remaining words as $@. It bind-mounts $0 over
    // /etc/resolv.conf inside the private mount namespace from unshare, then execs the rest of the
    // command.
    command.insert(command.end(), {"unshare", "--mount", "--propagation", "private", "--", "sh", "-c",
                                   "mount --bind \"$0\" /etc/resolv.conf && exec \"$@\"", resolvConfPath_});
    command.insert(command.end(), options.wrapper.begin(), options.wrapper.end());
    if (options.socketActivation)
        command.insert(command.end(), {"systemd-socket-activate", "--seqpacket", "-l", socketPath_, TAVO_DAEMON_EXE});
    else
        command.insert(command.end(), {TAVO_DAEMON_EXE, "--socket", socketPath_});
    // By default the test executable itself is allowed, so the test's own connections are
    // accepted.
    if (options.allowClients.empty())
        options.allowClients.push_back(selfExecutable());
    for (const std::string& client : options.allowClients)
        command.insert(command.end(), {"--allow-client", client});
    command.insert(command.end(), {"--state-file", statePath_});
    command.insert(command.end(), options.extraArgs.begin(), options.extraArgs.end());

    command_ = std::move(command);
    environment_ = options.environment;
    // With socket activation, systemd-socket-activate prints the ready line; otherwise it is the
    // daemon's own line.
    readyLine_ = options.socketActivation ? "Listening on" : "XPC 服务已就绪";
    readyTimeout_ = options.readyTimeout;
    spawn();
    // failStart throws after killing the process and ending the reader, because a constructor that
    // throws gets no destructor.
    if (options.waitUntilReady && !waitForLog(readyLine_, readyTimeout_))
        failStart("tavo-daemon did not become ready");
}

void DaemonProcess::spawn() {
    {
        // Reset under the lock so that waiters for the new process do not see the previous run's
        // closed log.
        std::lock_guard lock(mutex_);
        logClosed_ = false;
    }
    int logPipe[2];
    if (pipe2(logPipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    int stopPipe[2];
    if (pipe2(stopPipe, O_CLOEXEC) != 0) {
        close(logPipe[0]);
        close(logPipe[1]);
        throw std::runtime_error("pipe failed");
    }
    std::vector<char*> argv = argvOf(command_);
    pid_ = fork();
    if (pid_ == 0) {
        dup2(logPipe[1], STDERR_FILENO);
        // stdin and stdout go to /dev/null; only stderr carries log lines.
        const int null = open("/dev/null", O_RDWR);
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        // Log lines must come to the pipe even when the test itself runs under systemd.
        unsetenv("JOURNAL_STREAM");
        // Activation variables inherited from the test runner are removed, so the child does not
        // take descriptors meant for the runner as its own.
        unsetenv("LISTEN_FDS");
        unsetenv("LISTEN_PID");
        for (const std::string& variable : environment_)
            putenv(const_cast<char*>(variable.c_str()));
        execvp(argv[0], argv.data());
        _exit(127);
    }
    // With the parent's write end closed, the reader sees end of file once every holder of the
    // daemon's stderr has exited.
    close(logPipe[1]);
    if (pid_ < 0) {
        close(logPipe[0]);
        close(stopPipe[0]);
        close(stopPipe[1]);
        throw std::runtime_error("fork failed");
    }
    stopReader_ = stopPipe[1];
    stopReaderReadEnd_ = stopPipe[0];
    // Each spawn starts a new reader; the previous one must already be joined, because assigning
    // to a joinable std::thread terminates the program.
    reader_ = std::thread([this, fd = logPipe[0], stopFd = stopPipe[0]] { readLog(fd, stopFd); });
}

// A process that has already exited is not signalled. seen is taken before spawn, so only lines
// from the new process count as ready: with 12 old lines, the search starts at index 12.
bool DaemonProcess::restart(int signal, const std::function<void()>& whileStopped) {
    if (!exitStatus_) {
        kill(pid_, signal);
        if (!waitForExit(std::chrono::seconds(10)))
            return false;
    }
    // The old reader has to be joined before spawn replaces reader_.
    finishReader(std::chrono::seconds(5));
    if (whileStopped)
        whileStopped();
    const size_t seen = logLines().size();
    // Cleared so that waitForExit polls the new pid instead of returning the old status.
    exitStatus_.reset();
    spawn();
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, readyTimeout_, [&] {
        for (size_t index = seen; index < lines_.size(); ++index)
            if (lines_[index].find(readyLine_) != std::string::npos)
                return true;
        return false;
    });
}

std::string DaemonProcess::logText() const {
    std::string log;
    for (const std::string& line : logLines())
        log += line + "\n";
    return log;
}

// The destructor does not run for a constructor that throws: the process and the reader thread
// (a joinable std::thread would abort the test program) are ended here.
void DaemonProcess::failStart(const std::string& reason) {
    if (!waitForExit(std::chrono::milliseconds(0))) {
        kill(pid_, SIGKILL);
        waitForExit(std::chrono::seconds(5));
    }
    finishReader(std::chrono::seconds(1));
    throw std::runtime_error(reason + ":\n" + logText());
}

// Waits up to grace for the reader to reach end of file, then writes the stop byte. The reader
// leaves its loop on either event, so join cannot hang. A reader that is not joinable makes this a
// no-op, so calling it again is harmless.
void DaemonProcess::finishReader(std::chrono::milliseconds grace) {
    if (!reader_.joinable())
        return;
    {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, grace, [&] { return logClosed_; });
    }
    // A process the daemon left behind may keep the log pipe open; the reader stops anyway.
    const char stop = 0;
    [[maybe_unused]] const ssize_t written = write(stopReader_, &stop, 1);
    reader_.join();
    close(stopReader_);
    close(stopReaderReadEnd_);
    stopReader_ = stopReaderReadEnd_ = -1;
}

// If the process does not end in time, the reader is left running and the destructor ends it.
std::optional<int> DaemonProcess::stop() {
    if (!exitStatus_)
        kill(pid_, SIGTERM);
    const std::optional<int> status = waitForExit(std::chrono::seconds(5));
    // Every line the daemon wrote is in logLines() once it has ended.
    if (status)
        finishReader(std::chrono::seconds(5));
    return status;
}

// Escalates from SIGTERM to SIGKILL, then always ends the reader.
DaemonProcess::~DaemonProcess() {
    if (!exitStatus_) {
        if (!stop()) {
            kill(pid_, SIGKILL);
            waitForExit(std::chrono::seconds(5));
        }
    }
    finishReader(std::chrono::seconds(5));
}

// Splits the stream on newlines and keeps an unfinished tail in pending. Reads of "a\nb" and then
// "c\n" give the lines "a" and "bc". A tail left without a newline at the end becomes a final
// line.
void DaemonProcess::readLog(int fd, int stopFd) {
    std::string pending;
    char buffer[4096];
    for (;;) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0 && errno != EINTR)
            break;
        // The stop byte ends reading even if log data is still waiting; finishReader's grace
        // period is what lets that data arrive first.
        if (fds[1].revents)
            break;
        if (!fds[0].revents)
            continue;
        const ssize_t n = read(fd, buffer, sizeof(buffer));
        // End of file (every writer has closed) or a read error ends the thread.
        if (n <= 0)
            break;
        pending.append(buffer, static_cast<size_t>(n));
        std::lock_guard lock(mutex_);
        for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1))
            lines_.push_back(pending.substr(0, end));
        changed_.notify_all();
    }
    close(fd);
    std::lock_guard lock(mutex_);
    if (!pending.empty())
        lines_.push_back(pending);
    // logClosed_ lets waitForLog give up early and lets finishReader stop waiting for the grace
    // period.
    logClosed_ = true;
    changed_.notify_all();
}

DaemonClient DaemonProcess::connect() const {
    return DaemonClient::connect(socketPath_);
}

std::vector<std::string> DaemonProcess::logLines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

// Scans every line from the start, so a line logged before the call counts. It returns early once
// the log has closed and reports whether the line was found.
bool DaemonProcess::waitForLog(const std::string& fragment, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    const auto found = [&] {
        for (const std::string& line : lines_)
            if (line.find(fragment) != std::string::npos)
                return true;
        return false;
    };
    changed_.wait_for(lock, timeout, [&] { return logClosed_ || found(); });
    return found();
}

// Polls with WNOHANG every 10 ms, and always checks at least once, so a zero timeout makes a
// single check. A death by signal reads as 128 plus the signal: SIGKILL (9) gives 137. The status
// is cached because a reaped pid cannot be waited for again.
std::optional<int> DaemonProcess::waitForExit(std::chrono::milliseconds timeout) {
    if (exitStatus_)
        return exitStatus_;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    do {
        int status = 0;
        const pid_t result = waitpid(pid_, &status, WNOHANG);
        if (result == pid_) {
            exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return exitStatus_;
        }
        // waitpid fails when pid_ is not an unreaped child of this process; that is reported as
        // nothing.
        if (result < 0)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < deadline);
    return std::nullopt;
}

// Counts links in /proc/<pid>/fd that point at path. The error_code overloads make a vanished
// process or an unreadable link count as zero instead of throwing.
int DaemonProcess::openDescriptorsTo(const std::string& path) const {
    int count = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid_) + "/fd", error)) {
        std::error_code linkError;
        if (std::filesystem::read_symlink(entry.path(), linkError).string() == path)
            ++count;
    }
    return count;
}

void NetnsDaemonTest::SetUp() {
    // GTEST_SKIP returns from SetUp, and gtest then skips the test body.
    if (!isRoot())
        GTEST_SKIP() << "needs root: creates network namespaces and runs tavo-daemon in them";
    ns_ = std::make_unique<NetworkNamespace>();
    daemon_ = std::make_unique<DaemonProcess>(ns_.get(), daemonOptions());
    client_.emplace(daemon_->connect());
}

void NetnsDaemonTest::TearDown() {
    // The client is dropped first, so its connection is closed before the daemon receives SIGTERM.
    client_.reset();
    // A clean stop ends with status 0; a crash, a sanitizer report or a hang shows here.
    if (daemon_) {
        EXPECT_EQ(daemon_->stop(), 0) << "tavo-daemon did not stop cleanly on SIGTERM";
    }
    // The log is printed only for a failed test, together with the exit status if the daemon has
    // ended.
    if (HasFailure() && daemon_) {
        std::string log;
        for (const std::string& line : daemon_->logLines())
            log += "  " + line + "\n";
        const std::optional<int> status = daemon_->waitForExit(std::chrono::milliseconds(0));
        std::fprintf(stderr, "tavo-daemon log (%s):\n%s",
                     status ? ("exited with " + std::to_string(*status)).c_str() : "running", log.c_str());
    }
    // Order matters: the client goes first, then the daemon running inside the namespace, then the
    // namespace itself.
    client_.reset();
    daemon_.reset();
    ns_.reset();
}

// A channel failure adds a non-fatal failure and returns a default reply, so the test can go on
// and report more.
DaemonClientReply NetnsDaemonTest::call(const DaemonRequest& request) {
    try {
        return client_->call(request);
    } catch (const DaemonClientError& error) {
        ADD_FAILURE() << "daemon call failed: " << error.what();
        return {};
    }
}

} // namespace tavo::daemon::testing
