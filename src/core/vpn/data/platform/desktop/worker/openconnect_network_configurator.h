#pragma once

#include "core/vpn/data/platform/desktop/daemon/tavo_daemon_manager.h"
#include "core/vpn/data/platform/desktop/session/worker_message.h"
#include "core/vpn/data/platform/desktop/worker/daemon_monitoring_keeper.h"
#include "core/vpn/domain/entities/network_mode.h"

#include <QList>
#include <QPair>
#include <QString>

#include <openconnect.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tavo::vpn {

// The worker's network side: turns the library's negotiated IP information into requests to the
// daemon (addresses, routes, DNS, monitor) and, at the end, undoes exactly what the daemon
// accepted. Every request is best effort: a failure skips that step and never fails the session.
class OpenConnectNetworkConfigurator {
public:
    // Called before every daemon request; throws WorkerKilled when the worker must stop.
    using Checkpoint = std::function<void()>;
    using TunInfoSink = std::function<void(const TunInfo&)>;

    explicit OpenConnectNetworkConfigurator(Checkpoint checkpoint = [] {}) : checkpoint_(std::move(checkpoint)) {}

    // Runs (on a thread of its own) when the daemon went away during the session and no new one
    // took over its monitoring: the session can no longer follow network changes.
    void setDaemonLostHandler(std::function<void()> handler) { daemonLost_ = std::move(handler); }

    // Plans and requests the configuration for `info` (nothing when null). Sends the tunnel's
    // interface and address through `sendTunInfo`.
    void _configureNetwork(const oc_ip_info* info, const TunInfoSink& sendTunInfo);
    // Steps 1 to 7 of the clean-up: routes, monitor, anti-loop route, teardown of the device.
    void _cleanupNetwork();
    // Forgets everything (the worker's reset step).
    void reset();

    static bool _detectFullTunnel(const oc_split_include* list);
    static QString _prefixToNetmask(int prefix);
    static int _extractIPv6PrefixLen(const char* text);
    // The tunnel's IPv6 address: addr6, or else the address part of an "addr/prefix" netmask6.
    static std::optional<QString> _tunnelIPv6Address(const oc_ip_info* info);

    std::optional<QString> _tunDevice;
    std::optional<QString> _tunAddress;
    std::optional<QString> _defaultGateway;
    std::optional<QString> _defaultDevice;
    std::optional<QString> _vpnGateway;
    bool _isFullTunnel = false;
    bool _defaultRouteReplaced = false;
    QList<QPair<QString, QString>> _includeRoutes;
    QList<QPair<QString, QString>> _excludeRoutes;
    QList<QPair<QString, int>> _ipv6Routes;

private:
    enum class RouteKind { include, exclude };

    // The split routes planned for one batch of daemon requests: what each route asks for, and the
    // list its entry joins once the daemon accepted it.
    struct SplitRoutes;

    void _addSplitRoute(const QString& route, RouteKind kind, SplitRoutes& plan);
    void addSplitRoutes(const SplitRoutes& plan);
    // Runs one daemon request; true when it succeeded.
    bool attempt(const std::function<void()>& request);
    // Runs a batch request; the outcome of each route (all failed when the batch failed as a whole).
    std::vector<bool> attemptEach(size_t count, const std::function<RouteOutcomes()>& request);

    void keepMonitoring(const QString& device, const QStringList& vpnDns, NetworkMode mode);

    Checkpoint checkpoint_;
    std::function<void()> daemonLost_ = [] {};
    std::unique_ptr<DaemonMonitoringKeeper> monitoringKeeper_;
};

} // namespace tavo::vpn
