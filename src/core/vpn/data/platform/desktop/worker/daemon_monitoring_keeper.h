#pragma once

#include "linux/unique_fd.h"
#include "platform/host_channel.h"

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace tavo::vpn {

// Keeps the daemon's network monitoring alive for a connected session: watches a connection to
// the daemon of its own and, when the daemon goes away (a restart, an upgrade, a crash), waits for
// the next daemon and asks it to monitor again (`restart`). If no daemon answers within the
// patience, `onLost` runs once (on the keeper's thread) and the keeper stops. Its thread sleeps in
// poll() in between and is joined at destruction.
class DaemonMonitoringKeeper {
public:
    DaemonMonitoringKeeper(std::shared_ptr<HostChannel> channel, std::function<void()> restart,
                           std::function<void()> onLost, std::chrono::milliseconds patience = std::chrono::seconds(30));
    ~DaemonMonitoringKeeper();
    DaemonMonitoringKeeper(const DaemonMonitoringKeeper&) = delete;
    DaemonMonitoringKeeper& operator=(const DaemonMonitoringKeeper&) = delete;

private:
    enum class Wake { daemonGone, stopped };

    void run();
    // Blocks until the watch connection ends or the keeper is stopped.
    Wake watch(int connection) const;
    // A new watch connection, or nothing once the patience is used up or the keeper is stopped.
    daemon::UniqueFd reconnect() const;
    bool stopRequested(std::chrono::milliseconds wait) const;

    std::shared_ptr<HostChannel> channel_;
    std::function<void()> restart_;
    std::function<void()> onLost_;
    std::chrono::milliseconds patience_;
    daemon::UniqueFd stop_; // an eventfd: readable once the keeper is being destroyed
    daemon::UniqueFd first_;
    std::thread thread_;
};

} // namespace tavo::vpn
