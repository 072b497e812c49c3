// Whole-server fuzzing (not a unit test): the real tavo-daemon in a throw-away network namespace,
// driven through its socket by client processes that come and go, each sending a random sequence
// of requests (well-formed ones with hostile values, and garbage). After each run, once every
// client has gone, the namespace's links, addresses and routes, the daemon's resolv.conf (byte for
// byte) and its state file must be what they were before; the daemon must still be running.
//
// Usage: tavo-daemon-server-fuzz [--seconds N] [--seed S]
// Stops at the first finding and prints it with the way to replay it (--seed S --runs N), then a summary.

#include "tests/support/daemon_requests.h"
#include "tests/support/files.h"
#include "tests/support/netns_fixture.h"

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace tavo::daemon;
using namespace tavo::daemon::testing;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

// Handed to the daemon as its resolv.conf and part of the baseline: its comment line, tab,
// trailing comment and options line must come back byte for byte after every run.
const std::string kResolvConf = "# the administrator's\nsearch home.example\nnameserver\t10.1.0.1\n"
                                "nameserver 10.0.0.53 # secondary\noptions edns0\n";

struct Options {
    std::chrono::seconds duration{60};
    // A fresh seed on each start unless --seed is given; it is printed so a finding can be
    // replayed.
    uint64_t seed = std::random_device{}();
    long runs = -1; // -1: as many as fit in the duration
};

// Counters shared with the client processes.
struct Shared {
    // Lives in a shared mapping created before the forks, so the increments of every client reach
    // the parent's final summary.
    std::atomic<long> requests{0};
};

// All random choices of one client come from one generator, so a client seed fixes its sequence of
// requests as long as the daemon's replies are the same; the replies matter because created
// devices join the names it may pick.
class Values {
public:
    explicit Values(uint64_t seed) : random_(seed) {}

    template <typename T>
    const T& pick(const std::vector<T>& values) {
        // Uniform index into the list; every call passes a non-empty list, and device() checks own
        // before picking from it.
        return values[std::uniform_int_distribution<size_t>(0, values.size() - 1)(random_)];
    }
    bool chance(double p) { return std::bernoulli_distribution(p)(random_); }
    int number(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

    // Six times in ten, once the client has created devices, one of its own tunnels; otherwise a
    // fixed name, among them the uplink's eth0 and eth0p, loopback, a format pattern and the empty
    // name.
    std::string device(const std::vector<std::string>& own) {
        if (!own.empty() && chance(0.6))
            return pick(own);
        return pick<std::string>({"utun0", "utun1", "utun2", "eth0", "eth0p", "lo", "wlan9", "utun%d", ""});
    }
    std::string ipv4() {
        // Mixes the uplink's address and gateway with network, broadcast, multicast and loopback
        // addresses, an IPv6 text and non-addresses, so both the daemon's validation and its
        // kernel calls are reached.
        return pick<std::string>({"10.1.0.1", "10.1.0.2", "10.1.0.0", "0.0.0.0", "128.0.0.0", "10.78.0.0",
                                  "203.0.113.10", "192.168.231.7", "10.99.0.0", "10.99.5.0", "127.0.0.1",
                                  "255.255.255.255", "224.0.0.1", "fd00:1::1", "x", ""});
    }
    std::string netmask() {
        return pick<std::string>({"0.0.0.0", "128.0.0.0", "255.0.0.0", "255.255.0.0", "255.255.255.0",
                                  "255.255.255.255", "255.0.255.0", "ffff::"});
    }
    std::string ipv6() {
        return pick<std::string>(
            {"::", "fd00:1::", "fd00:1::2", "fd00:99::", "fe80::", "2001:db8::1", "::1", "10.1.0.1"});
    }
    std::optional<std::string> maybe(const std::string& value) {
        return chance(0.5) ? std::optional<std::string>(value) : std::nullopt;
    }
    Texts servers() {
        Texts list;
        // Zero to three entries, each length equally likely, so an empty list comes one time in
        // four.
        for (int i = number(0, 3); i > 0; --i)
            list.push_back(pick<std::string>({"10.8.0.1", "10.9.0.1", "10.1.0.1", "10.0.0.53", "fd00::53", "x"}));
        return list;
    }
    Texts domains() {
        Texts list;
        for (int i = number(0, 2); i > 0; --i)
            list.push_back(pick<std::string>({"corp.example", "lab.example", "a", ""}));
        return list;
    }
    // Valid IPv6 prefix lengths at the edges plus 129 and -1, outside 0..128.
    int32_t prefix() { return pick<int32_t>({0, 1, 8, 48, 64, 120, 128, 129, -1}); }
    // Values on both sides of 576 and 1280, plus 65536, one above the largest 16-bit count.
    int32_t mtu() { return pick<int32_t>({575, 576, 1280, 1400, 1500, 9000, 65535, 65536}); }

    DaemonRequest request(const std::vector<std::string>& own) {
        // 24 outcomes: 0 to 22 go to the cases and 23 to the default teardown; a request under two
        // labels is drawn twice as often, e.g. createTunDevice 2 times in 24.
        switch (number(0, 23)) {
        case 0:
            return getVersion();
        case 1:
        case 2:
            return createTunDevice(pick<int32_t>({-1, -1, 0, 1, 2, 100}));
        case 3:
            return configureInterface(device(own), ipv4(), mtu(), maybe(netmask()), maybe(ipv4()));
        case 4:
            return configureIPv6Interface(device(own), ipv6(), prefix(), mtu());
        case 5:
            return addRoute(ipv4(), netmask(), maybe(ipv4()), maybe(device(own)));
        case 6:
            return removeRoute(ipv4(), netmask());
        case 7:
            return addHostRoute(ipv4(), ipv4());
        case 8:
            return removeHostRoute(ipv4());
        case 9:
            return getDefaultGateway();
        case 10:
            return setDefaultRoute(ipv4(), device(own));
        case 11:
            return addIPv6Route(ipv6(), prefix(), maybe(ipv6()), maybe(device(own)));
        case 12:
            return removeIPv6Route(ipv6(), prefix());
        case 13:
            return getDefaultDNSServers();
        case 14:
        case 15:
            return setDNS(device(own), servers(), domains(), domains(),
                          chance(0.5) ? DnsMode::Override : DnsMode::Prepend);
        case 16:
            return setIPv6DNS(device(own), servers(), domains());
        case 17:
            return resetDNS(device(own));
        case 18:
            return chance(0.5) ? setIPv4ServiceState(device(own), ipv4(), maybe(ipv4()))
                               : resetIPv4ServiceState(device(own));
        case 19:
            return startNetworkMonitoring(ipv4(), device(own), ipv4(), servers(), number(-1, 4));
        case 20:
            return stopNetworkMonitoring();
        case 21:
        case 22: {
            // A batch of one kind of route change (none: a request without operation).
            const int kind = number(0, 3);
            std::vector<DaemonRequest> routes;
            for (int i = number(0, 6); i > 0; --i) {
                // The kind is drawn once, so every entry of a batch is of one kind: 0 IPv4 add, 1
                // IPv4 remove, 2 IPv6 add, 3 IPv6 remove.
                if (kind == 0)
                    routes.push_back(addRoute(ipv4(), netmask(), maybe(ipv4()), maybe(device(own))));
                else if (kind == 1)
                    routes.push_back(removeRoute(ipv4(), netmask()));
                else if (kind == 2)
                    routes.push_back(addIPv6Route(ipv6(), prefix(), maybe(ipv6()), maybe(device(own))));
                else
                    routes.push_back(removeIPv6Route(ipv6(), prefix()));
            }
            return batchOf(routes);
        }
        default:
            return teardown(device(own), maybe(ipv4()));
        }
    }

    std::string garbage() {
        // Zero to 64 bytes, each uniform over 0..255, so an empty write can happen too.
        std::string bytes(static_cast<size_t>(number(0, 64)), '\0');
        for (char& byte : bytes)
            byte = static_cast<char>(number(0, 255));
        return bytes;
    }

private:
    std::mt19937_64 random_;
};

// One client process: requests on one or two connections, the tunnel devices it got kept open.
[[noreturn]] void runClient(const std::string& socketPath, uint64_t seed, Shared* shared) {
    // Seeded per client, so a replay with the same seed makes the same choices.
    Values values(seed);
    // Tunnel descriptors are never closed before the process ends, by _exit or by a kill.
    std::vector<UniqueFd> devices;
    std::vector<std::string> own;
    // One or two connections, each opened on first use; every request picks one at random, so
    // requests on the two interleave.
    std::vector<std::optional<DaemonClient>> connections(static_cast<size_t>(values.number(1, 2)));
    const int count = values.number(1, 40);
    for (int i = 0; i < count; ++i) {
        auto& connection = connections[static_cast<size_t>(values.number(0, static_cast<int>(connections.size()) - 1))];
        try {
            // Besides the first use and after an error, one request in twenty replaces an open
            // connection with a new one.
            if (!connection || values.chance(0.05))
                connection.emplace(DaemonClient::connect(socketPath));
            // Counted before sending, so garbage and requests that fail are counted too.
            shared->requests.fetch_add(1);
            if (values.chance(0.05)) {
                const std::string bytes = values.garbage();
                // Raw bytes outside the request framing; the reply, or the daemon closing the
                // connection, is awaited before the next step.
                connection->sendRaw(bytes.data(), bytes.size());
                connection->receive(30s);
                continue;
            }
            // A DaemonClientError here drops the connection as below; any other exception leaves
            // runClient, and main's child branch exits with status 3.
            DaemonClientReply reply = connection->call(values.request(own), 30s);
            // A created tunnel: its name joins the names device() may pick, and its descriptor is
            // kept open for the rest of the process.
            if (reply.reply.has_tun_device()) {
                own.push_back(reply.reply.tun_device().interface_name());
                devices.push_back(std::move(reply.fd));
            }
        } catch (const DaemonClientError&) {
            connection.reset(); // closed by the daemon (garbage): the next request opens another
        }
    }
    // Stays connected (devices open) until killed, or ends at once: an app that crashes or quits.
    if (values.chance(0.5))
        _exit(0);
    // pause() returns after any handled signal; the loop keeps the child waiting until main's
    // SIGKILL.
    for (;;)
        pause();
}

// What must be equal before and after every run: the namespace's network state as text, the
// resolv.conf bytes, and whether a state file exists.
struct Snapshot {
    std::string network;
    std::string resolvConf;
    bool stateFile = false;

    bool operator==(const Snapshot&) const = default;
};

Snapshot take(const NetworkNamespace& ns, const DaemonProcess& daemon) {
    return {ns.snapshot(), readFile(daemon.resolvConfPath()), std::filesystem::exists(daemon.statePath())};
}

// Prints only the parts that differ, each whole, before and then after.
void printDifference(const Snapshot& before, const Snapshot& after) {
    if (before.network != after.network)
        std::printf("  network before:\n%s  network after:\n%s", before.network.c_str(), after.network.c_str());
    if (before.resolvConf != after.resolvConf)
        std::printf("  resolv.conf before:\n%s  resolv.conf after:\n%s", before.resolvConf.c_str(),
                    after.resolvConf.c_str());
    if (before.stateFile != after.stateFile)
        std::printf("  state file left behind\n");
}

void setUpUplink(const NetworkNamespace& ns) {
    // With duplicate address detection off for existing and new links, IPv6 addresses skip the
    // tentative state.
    for (const char* scope : {"all", "default"})
        ns.exec({"sysctl", "-qw", std::string("net.ipv6.conf.") + scope + ".accept_dad=0"});
    ns.ip({"link", "add", "eth0", "type", "veth", "peer", "name", "eth0p"});
    ns.ip({"addr", "add", "10.1.0.2/24", "dev", "eth0"});
    ns.ip({"-6", "addr", "add", "fd00:1::2/64", "dev", "eth0", "nodad"});
    ns.ip({"link", "set", "eth0", "up"});
    ns.ip({"link", "set", "eth0p", "up"});
    ns.ip({"route", "add", "default", "via", "10.1.0.1", "dev", "eth0"});
    ns.ip({"-6", "route", "add", "default", "via", "fd00:1::1", "dev", "eth0"});
}

// Options come in name/value pairs, and any unknown name rejects the command line; a name left
// without a value fails the argc check, e.g. "prog --seed" has argc 2 and is rejected, "prog
// --seed 5" has argc 3 and passes.
std::optional<Options> parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const char* value = argv[i + 1];
        if (name == "--seconds")
            options.duration = std::chrono::seconds(std::strtol(value, nullptr, 10));
        else if (name == "--seed")
            options.seed = std::strtoull(value, nullptr, 10);
        else if (name == "--runs")
            options.runs = std::strtol(value, nullptr, 10);
        else
            return std::nullopt;
    }
    if (argc % 2 == 0)
        return std::nullopt;
    return options;
}

} // namespace

int main(int argc, char** argv) {
    const std::optional<Options> options = parse(argc, argv);
    if (!options) {
        std::fprintf(stderr, "usage: %s [--seconds N] [--seed S] [--runs N]\n", argv[0]);
        return 2;
    }
    if (!isRoot()) {
        std::fprintf(stderr, "tavo-daemon-server-fuzz needs root (network namespaces, the daemon)\n");
        return 2;
    }
    // Writes on a connection the daemon has closed then fail with EPIPE instead of killing the
    // process; the forked clients inherit this.
    std::signal(SIGPIPE, SIG_IGN);
    // A shared anonymous mapping made before any fork, so the parent and every child work on the
    // same counter.
    auto* shared =
        static_cast<Shared*>(mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    // Constructs the atomic in place in the mapped memory.
    new (shared) Shared();

    NetworkNamespace ns;
    setUpUplink(ns);
    DaemonOptions daemonOptions;
    daemonOptions.resolvConf = kResolvConf;
    DaemonProcess daemon(&ns, daemonOptions);
    std::this_thread::sleep_for(300ms); // the kernel adds link-local addresses as the links come up
    // Taken once the uplink is up, the daemon is running and the link-local addresses have
    // appeared, so whatever the daemon does at start belongs to the state every run must return
    // to.
    const Snapshot baseline = take(ns, daemon);

    std::printf("server fuzz: seed %llu, %lld s\n", static_cast<unsigned long long>(options->seed),
                static_cast<long long>(options->duration.count()));
    std::fflush(stdout);
    const auto end = Clock::now() + options->duration;
    // Run seeds come from the master seed in order, so with --seed S run N always gets the same
    // client seeds.
    std::mt19937_64 seeds(options->seed);
    long runs = 0;
    long findings = 0;
    // Without --runs the loop ends when the duration is spent; with --runs it ignores the time and
    // does that many runs, unless a finding stops it first.
    while ((options->runs < 0 && Clock::now() < end) || runs < options->runs) {
        const uint64_t runSeed = seeds();
        std::mt19937_64 plan(runSeed);
        ++runs;
        // One to four clients per run.
        const int clients = static_cast<int>(plan() % 4) + 1;
        std::vector<pid_t> children;
        for (int c = 0; c < clients; ++c) {
            const uint64_t clientSeed = plan();
            const pid_t pid = fork();
            // In the child, runClient ends only by _exit or a signal; an exception leaving it
            // exits with status 3.
            if (pid == 0) {
                // Never back into main: its destructors would stop the daemon and remove the namespace.
                try {
                    runClient(daemon.socketPath(), clientSeed, shared);
                } catch (...) {
                    _exit(3);
                }
            }
            children.push_back(pid);
        }
        // Some are killed while they still talk to the daemon, the rest once they are done.
        for (const pid_t child : children) {
            // About one client in three is killed early, 0 to 29 ms after its turn comes, possibly
            // in the middle of a request; the sleeps add up across the children.
            if (plan() % 3 == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(plan() % 30));
                kill(child, SIGKILL);
            }
        }
        for (const pid_t child : children) {
            // Polls without blocking every 20 ms; waitpid also reaps the child, so none is left as
            // a zombie.
            for (int status = 0; waitpid(child, &status, WNOHANG) == 0;) {
                // A client that finished its requests waits to be killed.
                std::this_thread::sleep_for(20ms);
                // Each poll kills with a chance of one in four, so a paused client is killed after
                // about 4 polls (80 ms) on average; once the duration plus 120 s has passed, every
                // poll kills.
                if (Clock::now() > end + 120s || plan() % 4 == 0)
                    kill(child, SIGKILL);
            }
        }

        // Once every client has gone, the daemon undoes what they left; give it time to.
        Snapshot now = take(ns, daemon);
        // Polls every 50 ms, for up to 30 s, until the state equals the baseline.
        const auto deadline = Clock::now() + 30s;
        while (!(now == baseline) && Clock::now() < deadline) {
            std::this_thread::sleep_for(50ms);
            now = take(ns, daemon);
        }
        // A zero wait only reports whether the daemon has already ended.
        const bool daemonAlive = !daemon.waitForExit(0ms);
        if (now == baseline && daemonAlive)
            continue;
        ++findings;
        // The run number is also the --runs value for a replay: the seeds of runs 1 to N are drawn
        // again in the same order.
        std::printf("FINDING in run %ld (replay: --seed %llu --runs %ld)%s\n", runs,
                    static_cast<unsigned long long>(options->seed), runs, daemonAlive ? "" : ": the daemon ended");
        printDifference(baseline, now);
        std::printf("  daemon log (last lines):\n");
        const std::vector<std::string> lines = daemon.logLines();
        // At most the last 60 lines: with 100 lines printing starts at index 40, with 20 lines at
        // 0.
        for (size_t i = lines.size() > 60 ? lines.size() - 60 : 0; i < lines.size(); ++i)
            std::printf("    %s\n", lines[i].c_str());
        break; // what follows would start from a changed system
    }
    // A sanitizer's report at the end (a leak) makes the daemon's exit status non-zero.
    const std::optional<int> status = daemon.stop();
    // An empty optional also differs from 0 and is printed as -1; this is reported only when no
    // run produced a finding.
    if (findings == 0 && status != 0) {
        ++findings;
        std::printf("FINDING: the daemon ended with status %d on SIGTERM\n%s", status.value_or(-1),
                    daemon.logText().c_str());
    }
    std::printf("server fuzz: %ld runs, %ld requests, %ld findings\n", runs, shared->requests.load(), findings);
    // Exit 0 when clean, 1 on findings; usage and permission errors returned 2 above.
    return findings == 0 ? 0 : 1;
}
