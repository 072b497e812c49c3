// Benchmark (not a test): the round trip of addRoute + removeRoute through the daemon's socket, side
// by side in one run with `ip route add` + `ip route del` for the same route, in a namespace of its
// own; then the idle daemon's CPU use and timers. Needs root.
// Usage: tavo-daemon-bench [ROUNDS]   (default 500)

#include "tests/support/daemon_requests.h"
#include "tests/support/netns_fixture.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

using namespace tavo::daemon;
using namespace tavo::daemon::testing;
using Clock = std::chrono::steady_clock;

namespace {

double microseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::micro>(duration).count();
}

struct Summary {
    double median;
    double p90;
};

Summary summarise(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return {samples[samples.size() / 2], samples[samples.size() * 9 / 10]};
}

// utime + stime of a process in clock ticks.
long cpuTicks(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string content((std::istreambuf_iterator<char>(file)), {});
    std::istringstream fields(content.substr(content.rfind(')') + 2));
    std::string field;
    long utime = 0;
    long stime = 0;
    for (int i = 3; fields >> field; ++i) {
        if (i == 14)
            utime = std::stol(field);
        if (i == 15) {
            stime = std::stol(field);
            break;
        }
    }
    return utime + stime;
}

} // namespace

int main(int argc, char** argv) {
    if (!isRoot()) {
        std::fprintf(stderr, "tavo-daemon-bench needs root (network namespaces, routes)\n");
        return 1;
    }
    const int rounds = argc > 1 ? std::max(10, std::atoi(argv[1])) : 500;

    NetworkNamespace ns;
    DaemonProcess daemon(&ns);
    DaemonClient client = daemon.connect();
    const DaemonClientReply tun = client.call(createTunDevice(-1));
    if (!tun.fd.valid() ||
        client.call(configureInterface("utun0", "10.77.0.2", 1400, {}, "10.77.0.1")).reply.has_error()) {
        std::fprintf(stderr, "could not set up the tunnel device\n");
        return 1;
    }

    const DaemonRequest add = addRoute("10.99.0.0", "255.255.0.0", {}, "utun0");
    const DaemonRequest remove = removeRoute("10.99.0.0", "255.255.0.0");
    const std::vector<std::string> ipAdd{"ip", "-n", ns.name(), "route", "add", "10.99.0.0/16", "dev", "utun0"};
    const std::vector<std::string> ipDel{"ip", "-n", ns.name(), "route", "del", "10.99.0.0/16", "dev", "utun0"};

    std::vector<double> daemonSamples;
    std::vector<double> ipSamples;
    // Alternate the two in blocks so that both see the same machine conditions.
    for (int block = 0; block < 10; ++block) {
        for (int i = 0; i < rounds / 10; ++i) {
            const auto start = Clock::now();
            const bool ok = !client.call(add).reply.has_error() && !client.call(remove).reply.has_error();
            daemonSamples.push_back(microseconds(Clock::now() - start));
            if (!ok) {
                std::fprintf(stderr, "daemon round trip failed\n");
                return 1;
            }
        }
        for (int i = 0; i < rounds / 10; ++i) {
            const auto start = Clock::now();
            const bool ok = runCommand(ipAdd).exitCode == 0 && runCommand(ipDel).exitCode == 0;
            ipSamples.push_back(microseconds(Clock::now() - start));
            if (!ok) {
                std::fprintf(stderr, "ip route round trip failed\n");
                return 1;
            }
        }
    }

    const Summary viaDaemon = summarise(daemonSamples);
    const Summary viaIp = summarise(ipSamples);
    std::printf("addRoute + removeRoute, %zu rounds each, interleaved\n", daemonSamples.size());
    std::printf("  daemon socket     median %8.1f us   p90 %8.1f us\n", viaDaemon.median, viaDaemon.p90);
    std::printf("  ip route add+del  median %8.1f us   p90 %8.1f us\n", viaIp.median, viaIp.p90);
    std::printf("  ratio ip / daemon (median): %.1fx\n", viaIp.median / viaDaemon.median);

    const long before = cpuTicks(daemon.pid());
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const long idle = cpuTicks(daemon.pid()) - before;
    std::printf("idle daemon over 3 s: %ld CPU ticks (1 tick = %ld ms), %d timerfd descriptors\n", idle,
                1000 / sysconf(_SC_CLK_TCK), daemon.openDescriptorsTo("anon_inode:[timerfd]"));
    return 0;
}
