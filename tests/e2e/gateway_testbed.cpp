/*
 * Builds a test network around the engine: a temporary directory, the gateway script's two
 * namespaces (owned by this process's pid), a bind-mounted CA bundle, this process moved into the
 * client namespace, and a daemon started there. release undoes these steps in reverse and can run
 * on a half-built testbed, because each step records itself in a field only once it has succeeded.
 * The other methods either run a gateway script subcommand against dir_ or run `ip` inside the
 * client namespace.
 */
#include "gateway_testbed.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace tavo::test {

using daemon::testing::CommandResult;
using daemon::testing::runCommand;

namespace {

// The file that the test CA bundle is bind-mounted over; release unmounts it.
constexpr char kSystemBundle[] = "/etc/ssl/certs/ca-certificates.crt";

// Returns the value of the first KEY=value line whose text starts with key and '='. For example,
// "GATEWAY_NS=gw" with key GATEWAY_NS gives "gw". Throws when no line matches.
std::string valueOf(const std::string& output, const std::string& key) {
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(key + "=", 0) == 0)
            return line.substr(key.size() + 1);
    }
    throw std::runtime_error("gateway setup did not report " + key);
}

// A file that cannot be opened yields an empty string rather than an error.
std::string readFile(const std::string& path) {
    std::ifstream file(path);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

// Once per process: namespaces, ocserv and directories of earlier runs that died before their
// teardown (only the script's own names, only runs whose owner has ended).
void sweepLeftovers() {
    // The static flag makes the sweep run once per process however many testbeds are built. Its
    // exit code is ignored.
    static std::once_flag once;
    std::call_once(once, [] { runCommand({TAVO_GATEWAY_SCRIPT, "sweep"}); });
}

} // namespace

// Checked before anything is built, because build bind-mounts over a system file and that must
// stay inside the private mount namespace.
GatewayTestbed::GatewayTestbed(std::vector<std::string> extraClients, std::optional<gid_t> clientGroup) {
    if (std::getenv("TAVO_E2E_PRIVATE_MOUNTS") == nullptr)
        throw std::runtime_error("the test process is not in its private mount namespace");
    sweepLeftovers();
    // A constructor that throws gets no destructor call, so release undoes whatever build finished
    // before rethrowing.
    try {
        build(extraClients, clientGroup);
    } catch (...) {
        release();
        throw;
    }
}

GatewayTestbed::~GatewayTestbed() {
    release();
}

void GatewayTestbed::build(const std::vector<std::string>& extraClients, std::optional<gid_t> clientGroup) {
    // mkdtemp replaces the X's in place, so pattern then holds the new directory's path.
    char pattern[] = "/tmp/tavo-e2e-XXXXXX";
    if (!mkdtemp(pattern))
        throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;

    // With this process as owner: should it die, the script's guard tears the testbed down.
    const CommandResult setup = runCommand({TAVO_GATEWAY_SCRIPT, "setup", dir_, std::to_string(getpid())});
    // dir_ is already set at this point, so a failed setup still gets the script's teardown
    // through release.
    if (setup.exitCode != 0)
        throw std::runtime_error("gateway setup failed: " + setup.err);
    gatewayNs_ = valueOf(setup.out, "GATEWAY_NS");
    clientNs_ = valueOf(setup.out, "CLIENT_NS");

    // The client verifies the gateway through the system trust store, as in production; only this
    // process's mount namespace sees the bundle with the test CA.
    if (mount((dir_ + "/ca-bundle.crt").c_str(), kSystemBundle, nullptr, MS_BIND, nullptr) != 0)
        throw std::runtime_error("bind-mounting the test CA bundle failed");
    // Set only after the mount succeeds, so release never unmounts a bundle that was not mounted.
    bundleMounted_ = true;

    // The worker threads the engine starts from now on connect from the client namespace.
    originalNetns_ = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
    const int client = open(("/run/netns/" + clientNs_).c_str(), O_RDONLY | O_CLOEXEC);
    // setns moves only the calling thread; threads created afterwards inherit its namespace. If
    // the client open fails, originalNetns_ may still be open; release closes it.
    if (originalNetns_ < 0 || client < 0 || setns(client, CLONE_NEWNET) != 0) {
        if (client >= 0)
            close(client);
        throw std::runtime_error("entering the client namespace failed");
    }
    close(client);

    // The daemon is started from here, so it runs in the client namespace and makes its TUN
    // devices there; it admits this test program and the extra clients. It holds only the
    // capabilities its systemd unit grants.
    daemon::testing::DaemonOptions options;
    // The daemon is launched through the as-unit wrapper that sits next to the gateway script.
    options.wrapper = {(std::filesystem::path(TAVO_GATEWAY_SCRIPT).parent_path() / "as-unit").string()};
    options.allowClients = {daemon::testing::selfExecutable()};
    options.allowClients.insert(options.allowClients.end(), extraClients.begin(), extraClients.end());
    if (clientGroup) {
        // The daemon makes its socket 0660; in a set-group-ID directory the socket, and the one a
        // restarted daemon makes, belongs to the group.
        const std::string socketDir = dir_ + "/daemon";
        // Mode 02710 gives the owner full access, gives the group search permission only, and sets
        // the set-group-ID bit.
        if (mkdir(socketDir.c_str(), 0710) != 0 || chown(socketDir.c_str(), 0, *clientGroup) != 0 ||
            chmod(socketDir.c_str(), 02710) != 0)
            throw std::runtime_error("making the daemon's socket directory failed");
        options.socketPath = socketDir + "/daemon.sock";
    }
    // Created after setns, so the daemon inherits the client network namespace.
    daemon_ = std::make_unique<daemon::testing::DaemonProcess>(nullptr, options);
    // The daemon's own directory goes with the testbed even when this process dies.
    std::ofstream(dir_ + "/remove-on-teardown", std::ios::app)
        << std::filesystem::path(daemon_->resolvConfPath()).parent_path().string() << '\n';
}

// Each step checks and resets its own marker, so a second call, or a call after a partial build,
// does only what is left. The daemon is stopped first, before the namespace and the mount it
// depends on go away.
void GatewayTestbed::release() {
    daemon_.reset();
    if (originalNetns_ >= 0) {
        setns(originalNetns_, CLONE_NEWNET);
        close(originalNetns_);
        originalNetns_ = -1;
    }
    if (bundleMounted_) {
        umount2(kSystemBundle, MNT_DETACH);
        bundleMounted_ = false;
    }
    if (!dir_.empty()) {
        runCommand({TAVO_GATEWAY_SCRIPT, "teardown", dir_});
        dir_.clear();
    }
}

// arguments must not be empty, because the error message uses its first element as the
// subcommand's name.
void GatewayTestbed::script(const std::vector<std::string>& arguments) const {
    std::vector<std::string> argv{TAVO_GATEWAY_SCRIPT};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const CommandResult result = runCommand(argv);
    if (result.exitCode != 0)
        throw std::runtime_error("gateway " + arguments.front() + " failed: " + result.err);
}

namespace {

// The return after the switch covers values outside the four enumerators.
const char* variantName(TunnelVariant variant) {
    switch (variant) {
    case TunnelVariant::full:
        return "full";
    case TunnelVariant::split:
        return "split";
    case TunnelVariant::full6:
        return "full6";
    case TunnelVariant::split6:
        return "split6";
    }
    return "full";
}

} // namespace

// With split, trusted and default timeouts this runs "start DIR split trusted dpd=90
// cookie-timeout=5".
void GatewayTestbed::startGateway(TunnelVariant variant, GatewayCertificate certificate, GatewayTimeouts timeouts) {
    script({"start", dir_, variantName(variant), certificate == GatewayCertificate::trusted ? "trusted" : "untrusted",
            "dpd=" + std::to_string(timeouts.deadPeerSeconds),
            "cookie-timeout=" + std::to_string(timeouts.keepSessionSeconds)});
}

void GatewayTestbed::pushRoutes(const std::vector<std::string>& routes) {
    // The file is truncated on each call, so only the last list counts; an empty list leaves the
    // file empty.
    std::ofstream extra(dir_ + "/ocserv.extra.conf");
    for (const std::string& route : routes)
        extra << "route = " << route << "\n";
}

void GatewayTestbed::stopGateway() {
    script({"stop", dir_});
}

void GatewayTestbed::killGateway() {
    script({"kill", dir_});
}

void GatewayTestbed::addUser(const QString& user, const QString& password) {
    script({"add-user", dir_, user.toStdString(), password.toStdString()});
}

void GatewayTestbed::switchUplink() {
    script({"switch-uplink", dir_});
}

bool GatewayTestbed::restartDaemon(int signal) {
    return daemon_->restart(signal);
}

void GatewayTestbed::stopDaemon() {
    daemon_->stop();
}

std::string GatewayTestbed::resolvConf() const {
    return readFile(daemon_->resolvConfPath());
}

CommandResult GatewayTestbed::inClient(const std::vector<std::string>& argv) const {
    std::vector<std::string> command{"ip", "netns", "exec", clientNs_};
    command.insert(command.end(), argv.begin(), argv.end());
    return runCommand(command);
}

std::vector<std::string> GatewayTestbed::clientRoutes() const {
    std::istringstream lines(runCommand({"ip", "-n", clientNs_, "route", "show", "table", "main"}).out);
    std::vector<std::string> routes;
    for (std::string line; std::getline(lines, line);) {
        // Trailing spaces are stripped so lines compare equal to route strings written without
        // them.
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        routes.push_back(line);
    }
    return routes;
}

std::string GatewayTestbed::clientNetworkSnapshot() const {
    auto ip = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"ip", "-n", clientNs_});
        return runCommand(args).out;
    };
    std::string addresses = ip({"addr", "show"});
    // Polls at most 100 times at 50 ms, about 5 s, and then returns the snapshot even if an
    // address is still tentative.
    for (int attempt = 0; attempt < 100 && addresses.find("tentative") != std::string::npos; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        addresses = ip({"addr", "show"});
    }
    return addresses + ip({"route", "show", "table", "all"}) + ip({"-6", "route", "show", "table", "all"});
}

bool GatewayTestbed::clientLinkExists(const std::string& name) const {
    return runCommand({"ip", "-n", clientNs_, "link", "show", "dev", name}).exitCode == 0;
}

std::string GatewayTestbed::gatewayLog() const {
    return readFile(dir_ + "/ocserv.log");
}

bool GatewayTestbed::waitForGatewayLog(const std::string& fragment, std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The log is checked before the deadline, so a fragment already present returns true even with
    // a zero timeout.
    while (gatewayLog().find(fragment) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

} // namespace tavo::test
