/*
 * Turns the library's negotiated tunnel settings into best-effort daemon requests and later
 * removes what those requests left behind. _configureNetwork first records the physical gateway
 * and device, then sets addresses, plans and adds split routes in batches, replaces the default
 * route for a full tunnel, sets DNS and starts monitoring. Every daemon call goes through attempt
 * or attemptEach, which poll the checkpoint and swallow any failure except WorkerKilled. Only
 * routes the daemon accepted land in the route lists, so _cleanupNetwork removes just those. reset
 * then clears the remaining state for the next session.
 */
#include "core/vpn/data/platform/desktop/worker/openconnect_network_configurator.h"

#include "core/logging/step_trace.h"
#include "core/vpn/data/platform/desktop/daemon/tavo_daemon_manager.h"
#include "core/vpn/data/platform/desktop/worker/worker_killed.h"

#include <QStringList>

namespace tavo::vpn {

namespace {

// A null C string becomes an empty optional, unlike an empty string, which becomes an empty
// QString.
std::optional<QString> textOf(const char* value) {
    if (!value)
        return std::nullopt;
    return QString::fromUtf8(value);
}

bool isNonEmpty(const char* value) {
    return value && *value;
}

// The address part of a route text ("10.0.0.0/8" → "10.0.0.0").
QString addressPart(const char* route) {
    return QString::fromUtf8(route).section(QLatin1Char('/'), 0, 0);
}

} // namespace

// The checkpoint runs outside the try, so a kill noticed there is never swallowed.
bool OpenConnectNetworkConfigurator::attempt(const std::function<void()>& request) {
    checkpoint_();
    try {
        request();
        return true;
    } catch (const WorkerKilled&) {
        // A kill must end the worker, so it is the one failure that escapes.
        throw;
    } catch (...) {
        return false;
    }
}

// Outcomes are matched to routes by position: an empty optional means accepted. If the daemon
// returns fewer outcomes than routes, the rest stay false; if the batch throws, all stay false.
std::vector<bool> OpenConnectNetworkConfigurator::attemptEach(size_t count,
                                                              const std::function<RouteOutcomes()>& request) {
    std::vector<bool> accepted(count, false);
    // No request, and no checkpoint, is made for an empty batch.
    if (count == 0)
        return accepted;
    attempt([&] {
        const RouteOutcomes outcomes = request();
        for (size_t i = 0; i < count && i < outcomes.size(); ++i)
            accepted[i] = !outcomes[i].has_value();
    });
    return accepted;
}

struct OpenConnectNetworkConfigurator::SplitRoutes {
    std::vector<RouteArguments> ipv4;
    std::vector<RouteKind> ipv4Kinds;
    std::vector<IPv6RouteArguments> ipv6;
};

bool OpenConnectNetworkConfigurator::_detectFullTunnel(const oc_split_include* list) {
    if (!list)
        return true;
    for (const oc_split_include* entry = list; entry; entry = entry->next) {
        if (entry->route && addressPart(entry->route) == QLatin1String("0.0.0.0"))
            return true;
    }
    return false;
}

QString OpenConnectNetworkConfigurator::_prefixToNetmask(int prefix) {
    if (prefix <= 0)
        return QStringLiteral("0.0.0.0");
    if (prefix >= 32)
        return QStringLiteral("255.255.255.255");
    const quint32 mask = ~quint32(0) << (32 - prefix);
    return QStringLiteral("%1.%2.%3.%4")
        .arg((mask >> 24) & 0xff)
        .arg((mask >> 16) & 0xff)
        .arg((mask >> 8) & 0xff)
        .arg(mask & 0xff);
}

// Takes the number after the last slash: "fd00::2/64" gives 64. A null, empty or slashless text,
// or a non-numeric suffix, gives 128.
int OpenConnectNetworkConfigurator::_extractIPv6PrefixLen(const char* text) {
    if (!isNonEmpty(text))
        return 128;
    const QString value = QString::fromUtf8(text);
    const qsizetype slash = value.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return 128;
    bool ok = false;
    const int prefix = value.mid(slash + 1).toInt(&ok);
    return ok ? prefix : 128;
}

std::optional<QString> OpenConnectNetworkConfigurator::_tunnelIPv6Address(const oc_ip_info* info) {
    if (isNonEmpty(info->addr6))
        return QString::fromUtf8(info->addr6);
    // Gateways of the ocserv kind send "X-CSTP-Address-IP6: addr/prefix", which the library
    // reports in netmask6 alone, with addr6 empty.
    if (!isNonEmpty(info->netmask6))
        return std::nullopt;
    const QString value = QString::fromUtf8(info->netmask6);
    const qsizetype slash = value.indexOf(QLatin1Char('/'));
    // A slash at position 0 leaves no address ("/64"), so that counts as none.
    if (slash <= 0)
        return std::nullopt;
    const QString address = value.left(slash);
    if (!address.contains(QLatin1Char(':')))
        return std::nullopt;
    return address;
}

// Plans the route's request; addSplitRoutes asks for the whole plan in as few requests as the
// daemon's packet size allows.
void OpenConnectNetworkConfigurator::_addSplitRoute(const QString& route, RouteKind kind, SplitRoutes& plan) {
    const QStringList parts = route.split(QLatin1Char('/'));
    // Only texts with exactly one slash are planned; anything else is dropped silently.
    if (parts.size() != 2)
        return;
    const QString& address = parts[0];
    bool isNumber = false;
    const int prefix = parts[1].toInt(&isNumber);

    if (address.contains(QLatin1Char(':'))) {
        // The IPv6 branch is chosen by a colon in the address; a bad prefix falls back to a host
        // route of 128.
        const int prefixLen = isNumber ? prefix : 128;
        // Excluded IPv6 routes leave by the physical device, included ones by the tunnel device.
        const std::optional<QString> device = kind == RouteKind::exclude ? _defaultDevice : _tunDevice;
        plan.ipv6.push_back({address, prefixLen, device});
        return;
    }

    const QString netmask = isNumber ? _prefixToNetmask(prefix) : parts[1];
    if (kind == RouteKind::exclude)
        plan.ipv4.push_back({address, netmask, _defaultGateway, std::nullopt});
    else
        plan.ipv4.push_back({address, netmask, std::nullopt, _tunDevice});
    // ipv4Kinds runs parallel to ipv4, one entry per route, so addSplitRoutes can later tell which
    // list an accepted route joins.
    plan.ipv4Kinds.push_back(kind);
}

// Each route the daemon accepted is remembered, in the plan's order; a refused one is skipped.
void OpenConnectNetworkConfigurator::addSplitRoutes(const SplitRoutes& plan) {
    const std::vector<bool> ipv4 =
        attemptEach(plan.ipv4.size(), [&] { return TAVODaemonManager::addRoutes(plan.ipv4); });
    for (size_t i = 0; i < plan.ipv4.size(); ++i) {
        if (ipv4[i])
            (plan.ipv4Kinds[i] == RouteKind::exclude ? _excludeRoutes : _includeRoutes)
                .append({plan.ipv4[i].destination, plan.ipv4[i].netmask});
    }
    const std::vector<bool> ipv6 =
        attemptEach(plan.ipv6.size(), [&] { return TAVODaemonManager::addIPv6Routes(plan.ipv6); });
    for (size_t i = 0; i < plan.ipv6.size(); ++i) {
        if (ipv6[i])
            _ipv6Routes.append({plan.ipv6[i].destination, plan.ipv6[i].prefixLen});
    }
}

// The physical gateway is read first because the host route and the IPv4 exclude routes planned
// below use it.
void OpenConnectNetworkConfigurator::_configureNetwork(const oc_ip_info* info, const TunInfoSink& sendTunInfo) {
    if (!info)
        return;
    const QString device = _tunDevice.value_or(QString());
    trace::step("engine-tunnel");

    attempt([&] {
        const DefaultGateway physical = TAVODaemonManager::getDefaultGateway();
        _defaultGateway = physical.gateway;
        _defaultDevice = physical.device;
    });

    // The host route sends traffic for the VPN gateway itself over the physical gateway, so it
    // stays outside the tunnel once the default route is replaced.
    _vpnGateway = textOf(info->gateway_addr);
    if (_vpnGateway && !_vpnGateway->isEmpty() && _defaultGateway)
        attempt([&] { TAVODaemonManager::addHostRoute(*_vpnGateway, *_defaultGateway); });

    _tunAddress = textOf(info->addr);
    // sendTunInfo is not wrapped in attempt, so the kill check is made here by hand.
    checkpoint_();
    sendTunInfo({{QStringLiteral("ifname"), _tunDevice}, {QStringLiteral("address"), _tunAddress}});

    // An MTU below 1, such as 0, falls back to 1500 for both address families.
    const int mtu = info->mtu >= 1 ? info->mtu : 1500;
    if (_tunAddress)
        attempt([&] { TAVODaemonManager::configureInterface(device, *_tunAddress, mtu, textOf(info->netmask)); });
    const std::optional<QString> address6 = _tunnelIPv6Address(info);
    if (address6) {
        const int prefixLen = _extractIPv6PrefixLen(info->netmask6);
        attempt([&] { TAVODaemonManager::configureIPv6Interface(device, *address6, prefixLen, mtu); });
    }

    trace::step("engine-addresses");
    _isFullTunnel = _detectFullTunnel(info->split_includes);
    SplitRoutes splitRoutes;
    for (const oc_split_include* entry = info->split_includes; entry; entry = entry->next) {
        // Full-tunnel entries are skipped here; the default route replacement below covers them.
        if (!entry->route || addressPart(entry->route) == QLatin1String("0.0.0.0"))
            continue;
        _addSplitRoute(QString::fromUtf8(entry->route), RouteKind::include, splitRoutes);
    }
    for (const oc_split_include* entry = info->split_excludes; entry; entry = entry->next) {
        if (entry->route)
            _addSplitRoute(QString::fromUtf8(entry->route), RouteKind::exclude, splitRoutes);
    }
    trace::step("engine-route-plan");
    addSplitRoutes(splitRoutes);
    trace::step("engine-routes");

    if (_isFullTunnel && _tunAddress) {
        // Set before asking: clean-up must try both half-default removals even if this fails.
        _defaultRouteReplaced = true;
        // Its result is ignored; the flag above was already set.
        attempt([&] { TAVODaemonManager::setDefaultRoute(*_tunAddress, device); });
    }
    if (_isFullTunnel && address6) {
        // IPv6 would otherwise leave by the physical link while everything is meant to be
        // tunnelled: the two half-default routes win over the physical default route.
        for (const QString& half : {QStringLiteral("::"), QStringLiteral("8000::")}) {
            if (attempt([&] { TAVODaemonManager::addIPv6Route(half, 1, _tunDevice); }))
                _ipv6Routes.append({half, 1});
        }
    }

    QStringList vpnDns;
    // Null entries in the library's DNS array are skipped.
    for (const char* server : info->dns) {
        if (server)
            vpnDns << QString::fromUtf8(server);
    }
    const NetworkMode mode = _isFullTunnel
                                 ? (vpnDns.isEmpty() ? NetworkMode::fullTunnelWithoutDNS : NetworkMode::fullTunnel)
                                 : (vpnDns.isEmpty() ? NetworkMode::splitTunnelWithoutDNS : NetworkMode::splitTunnel);

    QStringList servers = vpnDns;
    // Only a full tunnel without VPN DNS borrows the physical servers; a split tunnel without VPN
    // DNS leaves servers empty and skips setDNS.
    if (mode == NetworkMode::fullTunnelWithoutDNS) {
        attempt([&] {
            const QStringList physical = TAVODaemonManager::getDefaultDNSServers();
            if (!physical.isEmpty())
                servers = physical;
        });
    }
    if (!servers.isEmpty())
        attempt([&] { TAVODaemonManager::setDNS(device, servers, _isFullTunnel); });

    trace::step("engine-dns");
    if (_isFullTunnel && _tunAddress)
        attempt([&] { TAVODaemonManager::setIPv4ServiceState(device, *_tunAddress); });

    // Monitoring starts whenever the gateway text exists, even when it is empty, though the host
    // route above needed a non-empty text.
    if (_vpnGateway) {
        attempt([&] {
            // The monitor gets the VPN's own DNS list, not the servers actually set, and the mode
            // as its integer value.
            TAVODaemonManager::startNetworkMonitoring(*_vpnGateway, device, _tunAddress.value_or(QString()), vpnDns,
                                                      static_cast<int>(mode));
        });
        keepMonitoring(device, vpnDns, mode);
    }
    trace::step("engine-monitor");
}

// A daemon restarted during the session resumes its own record of it; asking again on the new
// connection also covers a daemon that lost that record.
void OpenConnectNetworkConfigurator::keepMonitoring(const QString& device, const QStringList& vpnDns,
                                                    NetworkMode mode) {
    checkpoint_();
    // All values are captured by copy, so the keeper's restart works after this call returns and
    // after reset clears the members.
    auto restart = [gateway = *_vpnGateway, device, address = _tunAddress.value_or(QString()), vpnDns, mode] {
        TAVODaemonManager::startNetworkMonitoring(gateway, device, address, vpnDns, static_cast<int>(mode));
    };
    monitoringKeeper_ = std::make_unique<DaemonMonitoringKeeper>(TAVODaemonManager::channelOfThisThread(),
                                                                 std::move(restart), daemonLost_);
}

void OpenConnectNetworkConfigurator::_cleanupNetwork() {
    // Destroying the keeper first drops its restart callable before monitoring is stopped below.
    monitoringKeeper_.reset();
    // Include routes, then exclude routes, in one batch; a route the daemon fails to remove is
    // skipped like any failed step.
    const QList<QPair<QString, QString>> ipv4 = _includeRoutes + _excludeRoutes;
    // Outcomes are not checked: the lists are emptied whatever the daemon reports.
    attemptEach(ipv4.size(), [&] { return TAVODaemonManager::removeRoutes(ipv4); });
    _includeRoutes.clear();
    _excludeRoutes.clear();
    attemptEach(_ipv6Routes.size(), [&] { return TAVODaemonManager::removeIPv6Routes(_ipv6Routes); });
    _ipv6Routes.clear();

    if (_defaultRouteReplaced) {
        attempt([] { TAVODaemonManager::removeRoute(QStringLiteral("0.0.0.0"), QStringLiteral("128.0.0.0")); });
        attempt([] { TAVODaemonManager::removeRoute(QStringLiteral("128.0.0.0"), QStringLiteral("128.0.0.0")); });
    }
    attempt([] { TAVODaemonManager::stopNetworkMonitoring(); });
    if (_vpnGateway)
        attempt([&] { TAVODaemonManager::removeHostRoute(*_vpnGateway); });
    if (_tunDevice)
        attempt([&] { TAVODaemonManager::teardown(*_tunDevice, _tunAddress); });
}

// The route lists are not touched here; _cleanupNetwork empties them.
void OpenConnectNetworkConfigurator::reset() {
    _tunDevice.reset();
    _tunAddress.reset();
    _defaultGateway.reset();
    _defaultDevice.reset();
    _vpnGateway.reset();
    _isFullTunnel = false;
    _defaultRouteReplaced = false;
}

} // namespace tavo::vpn
