/*
 * Runs a background thread that holds a watch connection to the daemon. When that connection
 * drops, the thread keeps trying to open a new one until the patience runs out. On success it
 * calls restart and goes back to watching; on failure it calls onLost. An eventfd written by the
 * destructor wakes both the blocking poll and the sleeps between retries, so the thread ends
 * promptly at destruction.
 */
#include "core/vpn/data/platform/desktop/worker/daemon_monitoring_keeper.h"

#include "core/logging/app_logger.h"
#include "core/vpn/data/platform/desktop/daemon/tavo_daemon_manager.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace tavo::vpn {

namespace {

const AppLogger& logger() {
    return AppLogger::forName(QStringLiteral("DaemonMonitoringKeeper"));
}

// Any exception from opening the watch becomes an empty descriptor, which run() and reconnect()
// treat as no daemon.
daemon::UniqueFd openWatch() {
    try {
        return daemon::UniqueFd(TAVODaemonManager::openDaemonWatch());
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace

DaemonMonitoringKeeper::DaemonMonitoringKeeper(std::shared_ptr<HostChannel> channel, std::function<void()> restart,
                                               std::function<void()> onLost, std::chrono::milliseconds patience)
    : channel_(std::move(channel)), restart_(std::move(restart)), onLost_(std::move(onLost)), patience_(patience),
      stop_(eventfd(0, EFD_CLOEXEC)) {
    // The first watch is opened here, so that a daemon already gone counts from now.
    TAVODaemonManager::ThreadChannelScope scope(channel_);
    first_ = openWatch();
    thread_ = std::thread([this] { run(); });
}

DaemonMonitoringKeeper::~DaemonMonitoringKeeper() {
    // The eventfd is never read, so once written it stays readable: the watch poll and every later
    // stopRequested() check see the stop.
    const uint64_t one = 1;
    (void)!::write(stop_.get(), &one, sizeof(one));
    thread_.join();
}

void DaemonMonitoringKeeper::run() {
    TAVODaemonManager::ThreadChannelScope scope(channel_);
    daemon::UniqueFd connection = std::move(first_);
    for (;;) {
        // An empty first watch (no daemon at construction) goes straight to reconnecting.
        if (connection && watch(connection.get()) == Wake::stopped)
            return;
        logger().warn(QStringLiteral("与守护进程的连接已断开，等待守护进程重新启动"));
        connection = reconnect();
        if (!connection) {
            // A failed reconnect caused by the stop is not a lost daemon, so onLost runs only when
            // the patience ran out.
            if (!stopRequested(std::chrono::milliseconds(0))) {
                logger().error(QStringLiteral("守护进程未恢复，无法重新建立网络监控"));
                onLost_();
            }
            return;
        }
        restart_();
        logger().info(QStringLiteral("已在新的守护进程连接上重新建立网络监控"));
    }
}

DaemonMonitoringKeeper::Wake DaemonMonitoringKeeper::watch(int connection) const {
    pollfd fds[2] = {{connection, POLLIN, 0}, {stop_.get(), POLLIN, 0}};
    for (;;) {
        if (::poll(fds, 2, -1) < 0)
            continue; // EINTR
        // The stop descriptor is checked first, so when both are ready at once the keeper stops
        // rather than reconnecting.
        if (fds[1].revents != 0)
            return Wake::stopped;
        if (fds[0].revents != 0)
            return Wake::daemonGone;
    }
}

daemon::UniqueFd DaemonMonitoringKeeper::reconnect() const {
    const auto deadline = std::chrono::steady_clock::now() + patience_;
    while (std::chrono::steady_clock::now() < deadline) {
        if (daemon::UniqueFd connection = openWatch())
            return connection;
        // Attempts are 200 ms apart, so the default 30 s patience allows about 150 of them, fewer
        // when opening a watch takes time.
        if (stopRequested(std::chrono::milliseconds(200)))
            return {};
    }
    return {};
}

bool DaemonMonitoringKeeper::stopRequested(std::chrono::milliseconds wait) const {
    pollfd stop{stop_.get(), POLLIN, 0};
    return ::poll(&stop, 1, static_cast<int>(wait.count())) > 0;
}

} // namespace tavo::vpn
