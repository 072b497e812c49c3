// Benchmark (not a test): the round trip of addRoute + removeRoute through the daemon's socket, side
// by side in one run with its floor, with two getVersion requests (the daemon's IPC alone) and with
// `ip route add` + `ip route del` for the same route, in a namespace of its own; then 1 000 routes
// added and then removed in a row, as a split tunnel's connect and disconnect do; then the idle
// daemon's CPU use and timers. The floor is what the daemon cannot avoid: a bare rtnetlink add +
// delete on one open socket, plus two request/reply round trips over a bare SOCK_SEQPACKET pair to
// another process. The daemon keeps its state file where the installed one does (/run/tavo/state),
// on a tmpfs of the benchmark's own mount namespace. Needs root.
// Usage: tavo-daemon-bench [ROUNDS]   (default 500)

#include "protocol/route_batches.h"
#include "tests/support/daemon_requests.h"
#include "tests/support/netns_fixture.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

using namespace tavo::daemon;
using namespace tavo::daemon::testing;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kStateDirectory = "/run/tavo";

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

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "%s: %s\n", what, std::strerror(errno));
    std::exit(1);
}

// A tmpfs on /run/tavo seen only by this process and its children (the daemon among them): the
// machine's /run, and an installed daemon's state file in it, are never touched.
void privateRunTavo() {
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        fail("private mount namespace");
    mkdir(kStateDirectory, 0755);
    if (mount("tmpfs", kStateDirectory, "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") != 0)
        fail("tmpfs on /run/tavo");
}

// The bare kernel side: a route add + delete on one rtnetlink socket opened in the namespace,
// each waiting for the kernel's acknowledgement.
class BareNetlink {
public:
    BareNetlink(const std::string& netns, const std::string& device) {
        const int own = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
        const int target = open(("/run/netns/" + netns).c_str(), O_RDONLY | O_CLOEXEC);
        if (own < 0 || target < 0 || setns(target, CLONE_NEWNET) != 0)
            fail("setns");
        socket_ = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
        index_ = if_nametoindex(device.c_str());
        if (setns(own, CLONE_NEWNET) != 0 || socket_ < 0 || index_ == 0)
            fail("netlink socket in the namespace");
        close(own);
        close(target);
    }
    ~BareNetlink() { close(socket_); }

    bool addAndDelete(in_addr destination, uint8_t prefixLength) {
        return send(RTM_NEWROUTE, NLM_F_CREATE | NLM_F_EXCL, destination, prefixLength) &&
               send(RTM_DELROUTE, 0, destination, prefixLength);
    }

private:
    bool send(uint16_t type, uint16_t flags, in_addr destination, uint8_t prefixLength) {
        struct {
            nlmsghdr header;
            rtmsg route;
            std::array<char, 64> attributes;
        } request{};
        request.header.nlmsg_type = type;
        request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_ACK | flags;
        request.header.nlmsg_seq = ++sequence_;
        request.route.rtm_family = AF_INET;
        request.route.rtm_dst_len = prefixLength;
        request.route.rtm_table = RT_TABLE_MAIN;
        request.route.rtm_protocol = RTPROT_STATIC;
        request.route.rtm_type = RTN_UNICAST;
        request.route.rtm_scope = type == RTM_NEWROUTE ? RT_SCOPE_LINK : RT_SCOPE_NOWHERE;
        auto* attribute = reinterpret_cast<rtattr*>(request.attributes.data());
        attribute->rta_type = RTA_DST;
        attribute->rta_len = RTA_LENGTH(sizeof(destination));
        std::memcpy(RTA_DATA(attribute), &destination, sizeof(destination));
        attribute = reinterpret_cast<rtattr*>(request.attributes.data() + RTA_ALIGN(attribute->rta_len));
        attribute->rta_type = RTA_OIF;
        attribute->rta_len = RTA_LENGTH(sizeof(uint32_t));
        std::memcpy(RTA_DATA(attribute), &index_, sizeof(uint32_t));
        request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg)) + 2 * RTA_ALIGN(RTA_LENGTH(sizeof(uint32_t)));
        if (::send(socket_, &request, request.header.nlmsg_len, 0) < 0)
            return false;
        std::array<char, 1024> answer{};
        const ssize_t received = recv(socket_, answer.data(), answer.size(), 0);
        const auto* header = reinterpret_cast<const nlmsghdr*>(answer.data());
        return received >= static_cast<ssize_t>(NLMSG_LENGTH(sizeof(nlmsgerr))) && header->nlmsg_type == NLMSG_ERROR &&
               static_cast<const nlmsgerr*>(NLMSG_DATA(header))->error == 0;
    }

    int socket_ = -1;
    unsigned index_ = 0;
    uint32_t sequence_ = 0;
};

// The bare IPC side: request/reply round trips over a SOCK_SEQPACKET pair to a child process that
// answers each packet with a small one, as the daemon's socket does.
class BareSeqpacket {
public:
    BareSeqpacket() {
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
            fail("socketpair");
        child_ = fork();
        if (child_ == 0) {
            close(pair[0]);
            std::array<char, 4096> packet{};
            while (recv(pair[1], packet.data(), packet.size(), 0) > 0) {
                if (::send(pair[1], packet.data(), 8, MSG_NOSIGNAL) < 0)
                    break;
            }
            _exit(0);
        }
        close(pair[1]);
        socket_ = pair[0];
    }
    ~BareSeqpacket() {
        close(socket_);
        waitpid(child_, nullptr, 0);
    }

    // request: the size of the daemon request it stands in for.
    bool roundTrip(size_t request) {
        std::array<char, 4096> packet{};
        return ::send(socket_, packet.data(), request, MSG_NOSIGNAL) == static_cast<ssize_t>(request) &&
               recv(socket_, packet.data(), packet.size(), 0) > 0;
    }

private:
    int socket_ = -1;
    pid_t child_ = -1;
};

} // namespace

int main(int argc, char** argv) {
    if (!isRoot()) {
        std::fprintf(stderr, "tavo-daemon-bench needs root (network namespaces, routes, a tmpfs)\n");
        return 1;
    }
    const int rounds = argc > 1 ? std::max(10, std::atoi(argv[1])) : 500;
    privateRunTavo();

    NetworkNamespace ns;
    DaemonOptions options;
    options.stateFile = std::string(kStateDirectory) + "/state/daemon.state";
    // The daemon writes its log lines to a pipe read by another process, as it writes them to the
    // journal when installed; the route lines stop there, so that collecting them in this process
    // does not slow the process that measures.
    options.wrapper = {"bash", "-c", "exec \"$@\" 2> >(exec grep --line-buffered -v '^daemon: 路由' >&2)", "bash"};
    DaemonProcess daemon(&ns, options);
    DaemonClient client = daemon.connect();
    const DaemonClientReply tun = client.call(createTunDevice(-1));
    // A session's first route (the VPN server's host route, say) stays for the whole run: the
    // round trips measure a route change within a session, not the start of one.
    if (!tun.fd.valid() ||
        client.call(configureInterface("utun0", "10.77.0.2", 1400, {}, "10.77.0.1")).reply.has_error() ||
        client.call(addRoute("10.98.0.0", "255.255.0.0", {}, "utun0")).reply.has_error()) {
        std::fprintf(stderr, "could not set up the tunnel device\n");
        return 1;
    }

    const DaemonRequest add = addRoute("10.99.0.0", "255.255.0.0", {}, "utun0");
    const DaemonRequest remove = removeRoute("10.99.0.0", "255.255.0.0");
    const std::vector<std::string> ipAdd{"ip", "-n", ns.name(), "route", "add", "10.99.0.0/16", "dev", "utun0"};
    const std::vector<std::string> ipDel{"ip", "-n", ns.name(), "route", "del", "10.99.0.0/16", "dev", "utun0"};
    BareNetlink netlink(ns.name(), "utun0");
    BareSeqpacket ipc;
    in_addr destination{};
    inet_pton(AF_INET, "10.99.0.0", &destination);
    const size_t addSize = add.ByteSizeLong();
    const size_t removeSize = remove.ByteSizeLong();

    struct Contender {
        const char* name;
        std::function<bool()> roundTrip;
        std::vector<double> samples;
    };
    const DaemonRequest version = getVersion();
    std::array<Contender, 4> contenders{{
        {"daemon socket", [&] { return !client.call(add).reply.has_error() && !client.call(remove).reply.has_error(); }},
        {"floor", [&] {
             return ipc.roundTrip(addSize) && ipc.roundTrip(removeSize) && netlink.addAndDelete(destination, 16);
         }},
        // The daemon's share of the IPC alone: two requests that change nothing.
        {"2x getVersion", [&] { return !client.call(version).reply.has_error() && !client.call(version).reply.has_error(); }},
        {"ip route add+del", [&] { return runCommand(ipAdd).exitCode == 0 && runCommand(ipDel).exitCode == 0; }},
    }};
    // Alternate the contenders in blocks so that all see the same machine conditions.
    for (int block = 0; block < 10; ++block) {
        for (Contender& contender : contenders) {
            for (int i = 0; i < rounds / 10; ++i) {
                const auto start = Clock::now();
                const bool ok = contender.roundTrip();
                contender.samples.push_back(microseconds(Clock::now() - start));
                if (!ok) {
                    std::fprintf(stderr, "%s round trip failed\n", contender.name);
                    return 1;
                }
            }
        }
    }

    std::printf("addRoute + removeRoute, %zu rounds each, interleaved; state file on tmpfs %s\n",
                contenders[0].samples.size(), options.stateFile.c_str());
    std::array<Summary, 4> summaries{};
    for (size_t i = 0; i < contenders.size(); ++i) {
        summaries[i] = summarise(contenders[i].samples);
        std::printf("  %-18s median %8.1f us   p90 %8.1f us\n", contenders[i].name, summaries[i].median,
                    summaries[i].p90);
    }
    std::printf("  daemon / floor (median): %.2fx\n", summaries[0].median / summaries[1].median);
    std::printf("  ip / daemon (median):    %.1fx\n", summaries[3].median / summaries[0].median);

    // A split tunnel's worth of routes in a row, as a connect adds them and a disconnect removes
    // them: each change is one request, and the state file grows by one record each time.
    constexpr int kManyRoutes = 1000;
    auto network = [](int i) { return "172." + std::to_string(16 + i / 256) + "." + std::to_string(i % 256) + ".0"; };
    std::vector<DaemonRequest> adds;
    std::vector<DaemonRequest> removes;
    for (int i = 0; i < kManyRoutes; ++i) {
        adds.push_back(addRoute(network(i), "255.255.255.0", {}, "utun0"));
        removes.push_back(removeRoute(network(i), "255.255.255.0"));
    }
    for (const auto* batch : {&adds, &removes}) {
        const auto start = Clock::now();
        for (const DaemonRequest& request : *batch) {
            if (client.call(request).reply.has_error()) {
                std::fprintf(stderr, "a route of the %d in a row failed\n", kManyRoutes);
                return 1;
            }
        }
        std::printf("%d %s in a row: %.1f ms, %.1f us each\n", kManyRoutes,
                    batch == &adds ? "addRoute" : "removeRoute", microseconds(Clock::now() - start) / 1000,
                    microseconds(Clock::now() - start) / kManyRoutes);
    }
    // What else a connect asks for reads the whole routing table (the physical default route for
    // the monitor and the DNS): its cost grows with the routes the session added.
    auto tableRead = [&] {
        std::vector<double> samples;
        for (int i = 0; i < 50; ++i) {
            const auto start = Clock::now();
            client.call(getDefaultGateway());
            samples.push_back(microseconds(Clock::now() - start));
        }
        return summarise(samples).median;
    };
    const double readFew = tableRead();
    // The same routes as a connect and a disconnect send them now: in batches, as many requests as
    // the packet limit asks for.
    for (const auto* batch : {&adds, &removes}) {
        if (batch == &removes)
            std::printf("getDefaultGateway (a whole-table read), median: %.1f us with the session's first route, "
                        "%.1f us with 1 000 more\n",
                        readFew, tableRead());
        const std::vector<DaemonRequest> requests = splitRouteBatch(batchOf(*batch));
        const auto start = Clock::now();
        for (const DaemonRequest& request : requests) {
            const DaemonReply reply = client.call(request).reply;
            for (const RouteOutcome& outcome : reply.route_outcomes().outcomes()) {
                if (reply.has_error() || outcome.has_error()) {
                    std::fprintf(stderr, "a route of the %d in batches failed\n", kManyRoutes);
                    return 1;
                }
            }
        }
        const double elapsed = microseconds(Clock::now() - start);
        std::printf("%d routes in %zu %s requests: %.2f ms, %.1f us each\n", kManyRoutes, requests.size(),
                    batch == &adds ? "addRoutes" : "removeRoutes", elapsed / 1000, elapsed / kManyRoutes);
    }

    const long before = cpuTicks(daemon.pid());
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const long idle = cpuTicks(daemon.pid()) - before;
    std::printf("idle daemon over 3 s: %ld CPU ticks (1 tick = %ld ms), %d timerfd descriptors\n", idle,
                1000 / sysconf(_SC_CLK_TCK), daemon.openDescriptorsTo("anon_inode:[timerfd]"));
    return 0;
}
