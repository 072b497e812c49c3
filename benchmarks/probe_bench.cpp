// Latency probes side by side: one probe against N probes started at once on the main loop,
// each endpoint a listener of its own on the loopback interface that answers after about one
// second (its accept queue is full when the probe's SYN arrives, so the kernel drops it; the
// queue is emptied meanwhile and the retransmitted SYN, one second later, is answered). Probes
// that really run in parallel finish all together in about the time of one.
//
//   probe_bench [N]   (default 100) prints the wall times and the ratio all-at-once / one

#include "core/utils/network_probe_utils.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace tavo;
using namespace std::chrono_literals;

namespace {

// A loopback listener whose accept queue is full until drain() takes the waiting connections.
class SlowEndpoint {
public:
    SlowEndpoint() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 0);
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        for (int& filler : fillers_) {
            filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
        }
    }
    SlowEndpoint(const SlowEndpoint&) = delete;
    SlowEndpoint& operator=(const SlowEndpoint&) = delete;
    ~SlowEndpoint() {
        for (int fd : fillers_)
            ::close(fd);
        for (int fd : accepted_)
            ::close(fd);
        ::close(listener_);
    }
    void drain() {
        ::fcntl(listener_, F_SETFL, O_NONBLOCK);
        for (int fd; (fd = ::accept(listener_, nullptr, nullptr)) >= 0;)
            accepted_.push_back(fd);
    }
    quint16 port() const { return port_; }

private:
    int listener_ = -1;
    std::vector<int> fillers_ = std::vector<int>(1, -1);
    std::vector<int> accepted_;
    quint16 port_ = 0;
};

// From 300 ms on, keeps the accept queues empty until `done`.
QCoro::Task<void> drainSoon(std::vector<SlowEndpoint*> endpoints, const bool* done) {
    co_await QCoro::sleepFor(300ms);
    while (!*done) {
        for (SlowEndpoint* endpoint : endpoints)
            endpoint->drain();
        co_await QCoro::sleepFor(50ms);
    }
}

// Wall time until every probe of `endpoints` has finished, all started at once.
QCoro::Task<qint64> probeAll(std::vector<SlowEndpoint*> endpoints, int* reachable) {
    QElapsedTimer wall;
    wall.start();
    std::vector<QCoro::Task<NetworkProbeResult>> probes;
    probes.reserve(endpoints.size());
    for (SlowEndpoint* endpoint : endpoints)
        probes.push_back(probeTcpLatency(QStringLiteral("127.0.0.1"), endpoint->port()));
    bool done = false;
    auto drain = drainSoon(endpoints, &done);
    for (auto& probe : probes) {
        const NetworkProbeResult result = co_await std::move(probe);
        *reachable += result.reachable ? 1 : 0;
    }
    const qint64 elapsed = wall.elapsed();
    done = true;
    co_await std::move(drain);
    co_return elapsed;
}

QCoro::Task<void> run(SlowEndpoint* single, std::vector<SlowEndpoint*> all) {
    int reachableOne = 0;
    // Named, not a braced list inside co_await (GCC 12 cannot put its array in the frame).
    std::vector<SlowEndpoint*> justOne(1, single);
    const qint64 one = co_await probeAll(justOne, &reachableOne);
    int reachableAll = 0;
    const qint64 together = co_await probeAll(all, &reachableAll);
    std::printf("one probe:             %5lld ms (%d reachable)\n", static_cast<long long>(one), reachableOne);
    std::printf("%zu probes at once:     %5lld ms (%d reachable)\n", all.size(), static_cast<long long>(together),
                reachableAll);
    std::printf("all-at-once / one:     %5.2f\n", static_cast<double>(together) / static_cast<double>(one));
    QCoreApplication::quit();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 100;
    SlowEndpoint single;
    std::vector<SlowEndpoint> endpoints(static_cast<size_t>(count));
    std::vector<SlowEndpoint*> all;
    for (SlowEndpoint& endpoint : endpoints)
        all.push_back(&endpoint);
    auto task = run(&single, all);
    return app.exec();
}
